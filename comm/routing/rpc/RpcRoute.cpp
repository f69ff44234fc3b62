/*
 * Converts an RpcRoute to and from its container form. write sets the route's keys in a fixed
 * order and stops at the first container failure. read takes the message id from either its
 * current or older key, copies currentHop into both hop counters, and reads the hop array through
 * readHops/readHop. Each hop needs all three of its keys, and the first failure ends the read.
 * Fields whose keys are optional are read through readOptional.
 */
#include "comm/routing/rpc/RpcRoute.h"

#include "comm/routing/rpc/ContainerMembers.h"

namespace comm::routing::rpc {

namespace {

int32 writeHop(const RpcHop& hop, QvContainer& out)
{
    int32 code = out.setInt32(u"senderId", hop.senderId).getCode();
    if (code == QvError::eNoError) code = out.setString(u"routerId", hop.routerId).getCode();
    if (code == QvError::eNoError) code = out.setInt64(u"credentials", hop.credentials).getCode();
    return code;
}

int32 readHop(const QvContainer& in, RpcHop& hop)
{
    // A hop needs senderId, routerId and credentials. The first one missing or of the wrong type
    // fails the whole route.
    int32 code = readRequired(in, u"senderId", &QvContainer::getInt32, hop.senderId);
    if (code == QvError::eNoError) code = readRequired(in, u"routerId", &QvContainer::getString, hop.routerId);
    if (code == QvError::eNoError) code = readRequired(in, u"credentials", &QvContainer::getInt64, hop.credentials);
    return code;
}

int32 readHops(const QvContainer& route, std::vector<RpcHop>& hops)
{
    // When "hops" is absent, the existing list is left as it was rather than cleared.
    if (!hasMember(route, u"hops")) return QvError::eNoError;
    std::vector<QvContainer> entries;
    const int32 code = route.getContainerArray(u"hops", entries).getCode();
    if (code != QvError::eNoError) return code;
    // A "hops" key that is present but holds no entries is an error, not an empty route.
    if (entries.empty()) return QvError::eBadStatus;
    // The list is cleared only after the array has been read. A hop that fails partway leaves the
    // hops read before it in the list.
    hops.clear();
    hops.reserve(entries.size());
    for (const QvContainer& entry : entries) {
        RpcHop hop;
        const int32 hopCode = readHop(entry, hop);
        if (hopCode != QvError::eNoError) return hopCode;
        hops.push_back(std::move(hop));
    }
    return QvError::eNoError;
}

} // namespace

void RpcRoute::clearHops()
{
    hops.clear();
    arrivalHop = 0;
    currentHop = 0;
}

int32 RpcRoute::write(QvContainer& route) const
{
    // legacySequence keeps the id under the key it arrived with, so a route read from "EPSequence"
    // is written back under "EPSequence".
    int32 code = route.setInt32(legacySequence ? u"EPSequence" : u"messageId", messageId).getCode();
    if (code == QvError::eNoError) code = route.setInt32(u"currentHop", currentHop).getCode();
    if (code == QvError::eNoError && !hops.empty()) {
        std::vector<QvContainer> entries(hops.size());
        // The loop stops at the first hop that fails to write, and "hops" is then not set.
        for (size_t index = 0; index < hops.size() && code == QvError::eNoError; ++index) {
            code = writeHop(hops[index], entries[index]);
        }
        if (code == QvError::eNoError) code = route.setContainerArray(u"hops", entries).getCode();
    }
    if (code == QvError::eNoError) code = route.setInt32(u"timeout", timeout).getCode();
    // isEmpty answers a QvStatus rather than a bool, so only eYes counts as empty.
    if (code == QvError::eNoError && clientId.isEmpty() != QvStatus::eYes) {
        code = route.setString(u"EPRpcClientId", clientId).getCode();
    }
    if (code == QvError::eNoError && channel > 0) code = route.setInt32(u"channel", channel).getCode();
    return code;
}

int32 RpcRoute::read(const QvContainer& route)
{
    int32 code = QvError::eNoError;
    // When both keys are present, "messageId" wins. legacySequence is only ever set here and is
    // never reset to false.
    if (hasMember(route, u"messageId")) {
        code = route.getInt32(u"messageId", messageId).getCode();
    } else {
        code = readRequired(route, u"EPSequence", &QvContainer::getInt32, messageId);
        if (code == QvError::eNoError) legacySequence = true;
    }
    if (code == QvError::eNoError) {
        int32 hop = 0;
        code = readOptional(route, u"currentHop", &QvContainer::getInt32, hop);
        // Both counters take the same value: arrivalHop keeps the count as received, and only
        // currentHop is written back out.
        arrivalHop = hop;
        currentHop = hop;
    }
    if (code == QvError::eNoError) code = readHops(route, hops);
    if (code == QvError::eNoError) code = readOptional(route, u"timeout", &QvContainer::getInt32, timeout);
    if (code == QvError::eNoError) code = readOptional(route, u"EPRpcClientId", &QvContainer::getString, clientId);
    if (code == QvError::eNoError) code = readOptional(route, u"channel", &QvContainer::getInt32, channel);
    return code;
}

} // namespace comm::routing::rpc
