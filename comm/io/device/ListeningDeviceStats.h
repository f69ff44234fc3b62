#pragma once
// The statistics of a listening device: connections accepted, active, errors.

#include "comm/stats/IStats.h"

namespace comm::io::device {

class ListeningDeviceStats : public comm::stats::IStats
{
public:
    // "accepted", "active", "errors".
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;
    void merge(const ListeningDeviceStats& other);

    uint64 accepted = 0;
    uint64 active = 0;
    uint64 errors = 0;
};

} // namespace comm::io::device
