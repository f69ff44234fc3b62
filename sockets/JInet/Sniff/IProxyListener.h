#pragma once
// Told by the proxy collector of every proxy it adds or merges, with the values
// the collector now holds for it (the detect processor listens).

#include "sockets/JInet/Interface/JDetectorsHistory.h"
#include "sockets/JInet/Values/FidelityScore.h"
#include "sockets/JInet/Values/JProxyDef.h"

namespace sockets::jinet {

class IProxyListener
{
public:
    virtual ~IProxyListener() = default;
    virtual void proxyAdded(const JProxyDef& proxy, const FidelityScore& score, const JDetectorsHistory& history) = 0;
};

} // namespace sockets::jinet
