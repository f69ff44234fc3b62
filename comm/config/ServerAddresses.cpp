#include "comm/config/ServerAddresses.h"

namespace comm::config {

namespace {

constexpr const QvChar* kListSeparator = u", ";

} // namespace

void ServerAddresses::collect(collect::CollectItems& items, const QvString& prefix, bool withNames) const
{
    if (withNames) collect::addJoinedValue(items, prefix + u"names", names, kListSeparator);
    collect::addJoinedValue(items, prefix + u"ips", ips, kListSeparator);
    collect::addJoinedValue(items, prefix + u"ports", ports, kListSeparator);
}

} // namespace comm::config
