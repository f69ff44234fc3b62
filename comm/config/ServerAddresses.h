#pragma once
// One set of server addresses of an endpoint: address texts as configured (not
// dumped), host names, IP texts, ports and the current host index. Copies are deep.

#include <vector>

#include "comm/collect/CollectItems.h"
#include "runtime/Shared/Strings/QvString.h"

namespace comm::config {

struct ServerAddresses
{
    std::vector<QvString> addresses;
    std::vector<QvString> names;
    std::vector<QvString> ips;
    std::vector<int32> ports;
    // The host the connection uses; -1 for none (the provider's last good one).
    int32 hostIndex = -1;

    // `index` when above 0 and below the number of hosts, else 0.
    int32 indexToUse(int32 index) const;
    // Hosts and ports present, the name list empty or as long as the host list,
    // and the host index -1 or an index used as given.
    bool isUsable() const;

    // A list, or the ports, as the text of a log line ("a, b").
    static QvString listText(const std::vector<QvString>& list);
    QvString portsText() const;

    // "<prefix>names" (when asked), "<prefix>ips" and "<prefix>ports", joined with ", ".
    void collect(collect::CollectItems& items, const QvString& prefix, bool withNames) const;
};

} // namespace comm::config
