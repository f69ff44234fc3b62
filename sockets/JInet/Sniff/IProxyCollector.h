#pragma once
// Receives the resolved proxies of a discovery with their score and sources.

#include "sockets/JInet/Interface/JDetectorsHistory.h"
#include "sockets/JInet/Values/FidelityScore.h"
#include "sockets/JInet/Values/JProxyDef.h"

namespace sockets::jinet {

class IProxyCollector
{
public:
    virtual ~IProxyCollector() = default;
    virtual void add(const JProxyDef& proxy, const FidelityScore& score, const JDetectorsHistory& history) = 0;
};

} // namespace sockets::jinet
