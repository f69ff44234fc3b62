#include "comm/io/device/ListeningDeviceStats.h"

namespace comm::io::device {

void ListeningDeviceStats::collect(collect::CollectItems& items, const collect::CollectOptions&) const
{
    collect::addValue(items, u"accepted", accepted);
    collect::addValue(items, u"active", active);
    collect::addValue(items, u"errors", errors);
}

void ListeningDeviceStats::merge(const ListeningDeviceStats& other)
{
    accepted += other.accepted;
    active += other.active;
    errors += other.errors;
}

} // namespace comm::io::device
