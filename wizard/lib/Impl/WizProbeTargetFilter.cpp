/*
 * Drops probe targets in the private ranges unless allowPrivate, then caps the list. isPrivate
 * parses each target's address again, rebuilds it in host order from its bytes and tests it
 * against each network and mask pair. An address that does not parse counts as not private and is
 * kept.
 */
#include "wizard/lib/Impl/WizProbeTargetFilter.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JScheduler/JDnsUtil.h"

namespace {

struct Range
{
    uint32 network;
    uint32 mask;
};

constexpr uint32 address(uint32 a, uint32 b, uint32 c, uint32 d)
{
    return a << 24 | b << 16 | c << 8 | d;
}

constexpr std::array<Range, 5> kPrivateRanges = {{
    {address(127, 0, 0, 0), 0xFF000000u},
    {address(169, 254, 0, 0), 0xFFFF0000u},
    {address(10, 0, 0, 0), 0xFF000000u},
    {address(172, 16, 0, 0), 0xFFF00000u},
    {address(192, 168, 0, 0), 0xFFFF0000u},
}};

bool isPrivate(const WizProbeTarget& target)
{
    sockets::jscheduler::Ipv4Address networkOrder = 0;
    if (sockets::jscheduler::JDnsUtil::parseIpv4Address(target.address, networkOrder).failed()) return false;
    uint8 bytes[4] = {};
    std::memcpy(bytes, &networkOrder, sizeof bytes);
    const uint32 value = address(bytes[0], bytes[1], bytes[2], bytes[3]);
    return std::any_of(kPrivateRanges.begin(), kPrivateRanges.end(),
                       [&](const Range& range) { return (value & range.mask) == range.network; });
}

} // namespace

QvResult filterProbeTargets(std::vector<WizProbeTarget>& targets, bool allowPrivate)
{
    if (!allowPrivate) {
        std::erase_if(targets, [](const WizProbeTarget& target) {
            if (!isPrivate(target)) return false;
            QvDebug::logMessage(2, u"filterProbeTargets", nullptr, u"Probe target in a private range left out: %s",
                                target.address.getText());
            return true;
        });
    }
    // The cap keeps the first 64 targets in list order, counted after the private ones are
    // removed.
    if (targets.size() > kMaxKeptProbeTargets) targets.resize(kMaxKeptProbeTargets);
    if (targets.empty()) return QvResult::makeError(QvError::eNotFound, u"No probe servers found", QV_LOCATION);
    return QvResult(QvError::eNoError);
}
