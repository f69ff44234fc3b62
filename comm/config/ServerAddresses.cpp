/*
 * Renders an address set as text for dumps and log lines, and checks that its lists agree with
 * each other and with the host index.
 */
#include "comm/config/ServerAddresses.h"

namespace comm::config {

namespace {

// Dumps and log texts join with the same separator, so a list reads alike in both.
constexpr const QvChar* kListSeparator = u", ";

} // namespace

void ServerAddresses::collect(collect::CollectItems& items, const QvString& prefix, bool withNames) const
{
    if (withNames) collect::addJoinedValue(items, prefix + u"names", names, kListSeparator);
    collect::addJoinedValue(items, prefix + u"ips", ips, kListSeparator);
    collect::addJoinedValue(items, prefix + u"ports", ports, kListSeparator);
}

QvString ServerAddresses::listText(const std::vector<QvString>& list)
{
    return collect::joinedText(list, kListSeparator);
}

QvString ServerAddresses::portsText() const
{
    return collect::joinedText(ports, kListSeparator);
}

int32 ServerAddresses::indexToUse(int32 index) const
{
    // With three addresses, 2 stays 2 while -1, 0 and 3 all give 0; the size_t cast runs only
    // after index > 0, so a negative index never wraps.
    return index > 0 && static_cast<std::size_t>(index) < addresses.size() ? index : 0;
}

bool ServerAddresses::isUsable() const
{
    if (addresses.empty() || ports.empty())
        return false;
    if (!names.empty() && names.size() != addresses.size())
        return false;
    // indexToUse returns only 0 to size-1 unchanged, so this passes -1 or an in-range index.
    return hostIndex == -1 || indexToUse(hostIndex) == hostIndex;
}

} // namespace comm::config
