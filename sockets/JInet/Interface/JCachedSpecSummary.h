#pragma once
// What JInetInterface::getCachedSpecSummary reports of one remembered connection record.

#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jinet {

struct JCachedSpecSummary
{
    int32 protocolIndex = 0;
    uint32 methodBits = 0;
    uint32 proxyIpv4 = 0; // network order
    uint16 proxyPort = 0;
};

} // namespace sockets::jinet
