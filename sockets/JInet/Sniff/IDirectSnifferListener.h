#pragma once
// The proxy resolver as the direct sniffers (and the stored-list sniffer) see it:
// they hand it each proxy they find, by name or address text, with the score and
// the source bits of their source. Called on the scheduler thread of the
// discovery run.

#include "sockets/JInet/Interface/JDetectorsHistory.h"
#include "sockets/JInet/Values/FidelityScore.h"
#include "sockets/JInet/Values/JProxyEndpoint.h"

namespace sockets::jinet {

class IDirectSnifferListener
{
public:
    virtual ~IDirectSnifferListener() = default;
    virtual void resolve(const JProxyEndpoint& endpoint, const FidelityScore& score,
                         const JDetectorsHistory& history) = 0;
};

} // namespace sockets::jinet
