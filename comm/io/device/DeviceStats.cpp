/*
 * Keeps the traffic counters of one device under a stats parent. The constructor sizes the two
 * byte series, starts both last-activity times at one clock reading and gives each direction an
 * activity histogram. collect always reports the four totals, and adds the series and histograms
 * as nested items from detail 1 on. merge adds another record's totals and histograms, but not its
 * series or times. attachDeviceStats returns the record only after the parent has taken a node,
 * named by the device number, that shares it.
 */
#include "comm/io/device/DeviceStats.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/stats/StatsItems.h"
#include "comm/stats/StatsTree.h"
#include "comm/time/PlatformTime.h"

namespace comm::io::device {

namespace {

// The capacity given to both byte series.
constexpr uint32 kByteSeriesCapacity = 10;

comm::stats::Histogram makeActivityHistogram()
{
    // One histogram shape for both directions, split at each listed bound within 0 to 60000.
    comm::stats::Histogram histogram(0, 60000);
    for (int64 bound : {20, 50, 100, 1000, 5000, 15000, 30000}) histogram.split(bound);
    return histogram;
}

} // namespace

DeviceStats::DeviceStats()
    : bytesIn(kByteSeriesCapacity), bytesOut(kByteSeriesCapacity), lastRead(time::nowMilliseconds()),
      lastWrite(lastRead), readActivity(makeActivityHistogram()), writeActivity(makeActivityHistogram())
{
}

void DeviceStats::collect(collect::CollectItems& items, const collect::CollectOptions& options) const
{
    collect::addValue(items, u"reads", reads);
    collect::addValue(items, u"bytesRead", bytesRead);
    collect::addValue(items, u"writes", writes);
    collect::addValue(items, u"bytesWritten", bytesWritten);
    // At detail 0 only the four totals are reported.
    if (options.detail < 1) return;
    comm::stats::collectNested(items, u"bytesIn::", bytesIn, options);
    comm::stats::collectNested(items, u"bytesOut::", bytesOut, options);
    comm::stats::collectNested(items, u"readActivity::", readActivity, options);
    comm::stats::collectNested(items, u"writeActivity::", writeActivity, options);
}

void DeviceStats::merge(const DeviceStats& other)
{
    reads += other.reads;
    writes += other.writes;
    bytesRead += other.bytesRead;
    bytesWritten += other.bytesWritten;
    // The byte series and last times are not merged.
    readActivity.merge(other.readActivity);
    writeActivity.merge(other.writeActivity);
}

std::shared_ptr<DeviceStats> attachDeviceStats(comm::stats::IStatsNode& parent, int64 deviceNumber)
{
    auto record = collect::makeSharedNoThrow<DeviceStats>();
    if (!record) return nullptr;
    auto node = collect::makeUniqueNoThrow<comm::stats::StatsNode<DeviceStats>>(QvString(deviceNumber), record);
    if (!node) return nullptr;
    // The node was moved into the call, so on failure the new record is dropped and null is
    // returned.
    if (parent.attachChild(std::move(node)).failed()) return nullptr;
    return record;
}

} // namespace comm::io::device
