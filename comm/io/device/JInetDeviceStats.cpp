/*
 * Turns one connection's socket-library statistics into collected name/value items and into
 * statistics records with matching log lines; collect and logJInetStats read the same fields, and
 * both walk the protocol entries in vector order.
 */
#include "comm/io/device/JInetDeviceStats.h"

#include <array>

#include "comm/logging/Log.h"
#include "comm/stats/StatisticsRecords.h"

namespace comm::io::device {

namespace {

constexpr int32 kStatisticsLevel = 5;
constexpr int32 kRecordFormat = 1;
constexpr int32 kMainRecord = 121;
constexpr int32 kProtocolRecord = 122;

// Appends the index in decimal to the key: indexed(u"protocol_", 2) gives "protocol_2".
QvString indexed(const QvChar* key, std::size_t index)
{
    QvString text;
    text.format(u"%s%u", key, static_cast<uint32>(index));
    return text;
}

// The values as the statistics records carry them: 32-bit words, widened.
template <std::size_t N>
void record(int32 type, const uint32 (&values)[N])
{
    // Each value is converted to int32 one at a time, keeping the array's order, and N is passed
    // on as the record's word count.
    std::array<int32, N> words{};
    for (std::size_t i = 0; i < N; ++i)
        words[i] = static_cast<int32>(values[i]);
    comm::stats::recordStatistics(kRecordFormat, type, words.data(), static_cast<uint32>(N));
}

} // namespace

void JInetDeviceStats::collect(collect::CollectItems& items, const collect::CollectOptions&) const
{
    collect::addValue(items, u"method", static_cast<int32>(method));
    collect::addValue(items, u"proxySource", static_cast<int32>(proxySource));
    collect::addValue(items, u"proxySourceHistory", static_cast<int32>(proxySourceHistory));
    collect::addValue(items, u"detector", static_cast<int32>(detector));
    collect::addValue(items, u"proxyIP", proxyIp);
    collect::addValue(items, u"proxyPort", static_cast<uint32>(proxyPort));
    // The suffix is the entry's position in the vector, not its protocol number: with two entries
    // the keys end in _0 and _1.
    for (std::size_t i = 0; i < protocols.size(); ++i)
    {
        const JInetProtocolEntry& entry = protocols[i];
        collect::addValue(items, indexed(u"protocol_", i), static_cast<int32>(entry.protocol));
        collect::addValue(items, indexed(u"method_", i), static_cast<int32>(entry.method));
        collect::addValue(items, indexed(u"proxyAddress_", i), entry.proxyAddress);
        collect::addValue(items, indexed(u"proxyPort_", i), static_cast<uint32>(entry.proxyPort));
    }
    collect::addValue(items, u"usedWpad", static_cast<int32>(usedWpad));
    collect::addValue(items, u"wpadURL", static_cast<int32>(wpadUrl));
}

void logJInetStats(const std::shared_ptr<const JInetDeviceStats>& stats)
{
    if (!stats)
        return;
    const JInetDeviceStats& r = *stats;
    // The 16-bit port and the two 8-bit WPAD values are widened to uint32 so all eight fit one
    // array. Its order is also the order of the log arguments: s pairs proxySource with its
    // history, p the proxy address with its port, and w the two WPAD values.
    const uint32 main[] = {r.method,  r.proxySource, r.proxySourceHistory, r.detector,
                           r.proxyIp, r.proxyPort,   r.usedWpad,           r.wpadUrl};
    record(kMainRecord, main);
    logging::log(kStatisticsLevel, u"logJInetStats[main]: m=%u, s=%u:%u, d=%u, p=%u:%u, w=%u:%u", main[0], main[1],
                 main[2], main[3], main[4], main[5], main[6], main[7]);
    // One record and one line per entry, in vector order, after the main record.
    for (const JInetProtocolEntry& entry : r.protocols)
    {
        const uint32 values[] = {entry.protocol, entry.method, entry.proxyAddress, entry.proxyPort};
        record(kProtocolRecord, values);
        logging::log(kStatisticsLevel, u"logJInetStats[proto]: o=%u, m=%u, p=%u:%u", values[0], values[1],
                     values[2], values[3]);
    }
}

} // namespace comm::io::device
