#pragma once
// How the browser sniffers hand over a proxy found in the browser's settings: to
// the resolver with the source's score (a SOCKS proxy 5 less, never below 0) and
// history (source bits, 0), and into the process-wide JInetStats (a SOCKS proxy
// is counted).

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Values/FidelityScore.h"
#include "sockets/JInet/Values/JProxyEndpoint.h"

namespace sockets::jinet {

class IDirectSnifferListener;

// No resolver: only the statistics count the proxy.
void reportBrowserProxy(IDirectSnifferListener* resolver, const JProxyEndpoint& endpoint, const FidelityScore& score,
                        uint32 sourceBits);

} // namespace sockets::jinet
