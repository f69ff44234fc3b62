/*
 * Turns packet lists into the byte stores that crypto work runs on, and turns crypto output back
 * into packets. prepareBuffers chooses between coalesce, which writes every packet's headers and
 * payload into one store, and one wire-bytes store per packet. appendBuffer and makeOutputStore
 * wrap the stack's store and packet helpers.
 */
#include "comm/io/crypto/CryptoBuffers.h"

#include <algorithm>

#include "comm/logging/Log.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace comm::io::crypto {

namespace cs = comm::stack;

namespace {

// One store sized for the payloads at once (what reaches a TLS layer is mostly
// framed bytes without headers of their own), each packet's headers and
// payload written straight into it.
int32 coalesce(const cs::PacketList& packets, const logging::ILogPrefix& tag, std::shared_ptr<QvMemStore>& out)
{
    const uint64 payloadBytes = cs::packetBytes(packets);
    // A payload total over 32 bits cannot size a store and fails as eTooMany.
    int32 code = payloadBytes > 0xFFFFFFFFu ? QvError::eTooMany : cs::makeStore(static_cast<uint32>(payloadBytes), out);
    if (!qvFailed(code)) {
        QvMemWriter writer(out);
        for (const cs::PacketPtr& packet : packets) {
            if (!packet) continue;
            code = packet->writeHeaders(writer);
            if (!qvFailed(code) && packet->payloadSize() > 0) {
                code = writer.writeBytes(packet->payload()->getData(), packet->payloadSize());
            }
            if (qvFailed(code)) break;
        }
    }
    if (qvFailed(code)) {
        // On failure out is emptied, and the count logged is the list size with null entries
        // included.
        out.reset();
        logging::logResult(code, 3, tag, u"_coalescePackets: failed to coalesce %d packets",
                           static_cast<int32>(packets.size()));
        return code;
    }
    return out ? QvError::eNoError : QvError::eNullPointer;
}

} // namespace

int32 prepareBuffers(const cs::PacketList& packets, bool coalesceThem, const logging::ILogPrefix& tag, Buffers& out)
{
    out.clear();
    const auto present = std::count_if(packets.begin(), packets.end(), [](const cs::PacketPtr& p) { return p != nullptr; });
    if (present == 0) return QvError::eNoError;
    // Null entries don't count: coalescing {null, p, null} leaves one packet, which takes the
    // per-packet path below.
    if (coalesceThem && present > 1) {
        std::shared_ptr<QvMemStore> joined;
        const int32 code = coalesce(packets, tag, joined);
        if (!qvFailed(code)) out.push_back(std::move(joined));
        return code;
    }
    for (const cs::PacketPtr& packet : packets) {
        if (!packet) continue;
        std::shared_ptr<QvMemStore> bytes;
        const int32 code = cs::packetWireBytes(*packet, bytes);
        // A failure returns with the stores gathered so far still in out.
        if (qvFailed(code)) return code;
        // Packets with no wire bytes add no buffer.
        if (bytes && bytes->getSize() > 0) out.push_back(std::move(bytes));
    }
    return QvError::eNoError;
}

int32 appendBuffer(cs::PacketList& list, std::shared_ptr<QvMemStore> store)
{
    // A missing or empty store adds nothing and still succeeds.
    if (!store || store->getSize() == 0) return QvError::eNoError;
    return cs::appendPacket(list, std::move(store));
}

int32 makeOutputStore(uint64 capacity, std::shared_ptr<QvMemStore>& out)
{
    // Capacities over 32 bits are clamped, so a capacity of 5000000000 asks for 4294967295 bytes.
    return cs::makeStore(static_cast<uint32>(std::min<uint64>(capacity, 0xFFFFFFFFu)), out);
}

} // namespace comm::io::crypto
