#pragma once
// The socket-library statistics of one connection: how its socket was connected
// (method, where the proxy came from, the proxy), whether WPAD ran and found a
// script, and one entry per protocol with a remembered connection method. A new
// record is all zero. logJInetStats writes a record to the statistics log and
// the statistics records.

#include <memory>
#include <vector>

#include "comm/stats/IStats.h"

namespace comm::io::device {

struct JInetProtocolEntry
{
    uint32 protocol = 0;      // 0 to 3
    uint32 method = 0;        // connection method bits
    uint32 proxyAddress = 0;  // IPv4, as the socket library reports it
    uint16 proxyPort = 0;

    bool operator==(const JInetProtocolEntry&) const = default;
};

class JInetDeviceStats : public comm::stats::IStats
{
public:
    // "method", "proxySource", "proxySourceHistory", "detector", "proxyIP",
    // "proxyPort", then "protocol_<i>", "method_<i>", "proxyAddress_<i>",
    // "proxyPort_<i>" for each entry, "usedWpad", "wpadURL"; all decimal.
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;

    uint32 method = 0;
    uint32 proxySource = 0;
    uint32 proxySourceHistory = 0;
    uint32 detector = 0;
    uint32 proxyIp = 0;
    uint16 proxyPort = 0;
    // In rising protocol number.
    std::vector<JInetProtocolEntry> protocols;
    uint8 usedWpad = 0;
    uint8 wpadUrl = 0;
};

// Nothing without a record. Else the statistics record of type 121 (format 1,
// the eight main values) and the statistics line
// "logJInetStats[main]: m=%u, s=%u:%u, d=%u, p=%u:%u, w=%u:%u", then for each
// protocol entry a record of type 122 (its four values) and the line
// "logJInetStats[proto]: o=%u, m=%u, p=%u:%u". The records' answers are not
// looked at.
void logJInetStats(const std::shared_ptr<const JInetDeviceStats>& record);

} // namespace comm::io::device
