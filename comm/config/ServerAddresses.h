#pragma once
// One set of server addresses of an endpoint: address texts as configured (not
// dumped), host names, IP texts and ports. Copies are deep.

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

    // "<prefix>names" (when asked), "<prefix>ips" and "<prefix>ports", joined with ", ".
    void collect(collect::CollectItems& items, const QvString& prefix, bool withNames) const;
};

} // namespace comm::config
