#pragma once
// The statistics of a connected device: reads and writes with their bytes, the
// last ten byte counts each way, when it last read and wrote (platform
// milliseconds, the creation time at first) and histograms of the gaps between
// activities (0 to 60,000 split at 20, 50, 100, 1000, 5000, 15,000 and 30,000).

#include <memory>

#include "comm/stats/Histogram.h"
#include "comm/stats/IStats.h"
#include "comm/stats/IStatsNode.h"
#include "comm/stats/TimeSeries.h"

namespace comm::io::device {

class DeviceStats : public comm::stats::IStats
{
public:
    DeviceStats();

    // "reads", "bytesRead", "writes", "bytesWritten"; from detail 1 also
    // "bytesIn::", "bytesOut::", "readActivity::", "writeActivity::".
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;
    // Adds the counters and merges the activity histograms.
    void merge(const DeviceStats& other);

    uint64 reads = 0;
    uint64 writes = 0;
    uint64 bytesRead = 0;
    uint64 bytesWritten = 0;
    comm::stats::TimeSeries bytesIn;
    comm::stats::TimeSeries bytesOut;
    int64 lastRead = 0;
    int64 lastWrite = 0;
    comm::stats::Histogram readActivity;
    comm::stats::Histogram writeActivity;
};

// Attaches a node named by the device number (signed decimal) over a new record
// below the parent, replacing an attached node of that name, and answers the
// record; null when either cannot be allocated.
std::shared_ptr<DeviceStats> attachDeviceStats(comm::stats::IStatsNode& parent, int64 deviceNumber);

} // namespace comm::io::device
