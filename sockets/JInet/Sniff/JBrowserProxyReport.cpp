/*
 * Applies the SOCKS score penalty, hands the proxy to the resolver when there is one, then counts
 * its source bits in the process-wide statistics as either SOCKS or plain proxy sources.
 */
#include "sockets/JInet/Sniff/JBrowserProxyReport.h"

#include "sockets/JInet/Interface/JInetStats.h"
#include "sockets/JInet/Sniff/IDirectSnifferListener.h"

namespace sockets::jinet {

namespace {

constexpr int32 kSocksScoreDelta = -5;

} // namespace

void reportBrowserProxy(IDirectSnifferListener* resolver, const JProxyEndpoint& endpoint, const FidelityScore& score,
                        uint32 sourceBits)
{
    FidelityScore proxyScore = score;
    // A copy is adjusted, so the caller's score stays as given: a SOCKS proxy scored 12 reaches
    // the resolver as 7.
    if (endpoint.type == eProxySocks) proxyScore.adjust(kSocksScoreDelta);
    if (resolver != nullptr) resolver->resolve(endpoint, proxyScore, JDetectorsHistory(sourceBits, 0));
    if (endpoint.type == eProxySocks)
        JInetStats::addSocksProxySources(sourceBits);
    else
        JInetStats::addProxySources(sourceBits);
}

} // namespace sockets::jinet
