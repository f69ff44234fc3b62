#pragma once
// The statistics of the endpoint's HTTP handling: requests, incomplete and
// oversized requests, response overflows and persistent connections.

#include "comm/stats/IStats.h"

namespace comm::io::stats {

class UriStats : public comm::stats::IStats
{
public:
    // "requests", "incompletes", "oversizeRequests", "responseOverflows",
    // "persistent::connections", "persistent::ongoing", "persistent::timeouts".
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;
    void merge(const UriStats& other);

    uint64 requests = 0;
    uint64 incompletes = 0;
    uint64 oversizeRequests = 0;
    uint64 responseOverflows = 0;
    uint64 persistentConnections = 0;
    uint64 persistentOngoing = 0;
    uint64 persistentTimeouts = 0;
};

} // namespace comm::io::stats
