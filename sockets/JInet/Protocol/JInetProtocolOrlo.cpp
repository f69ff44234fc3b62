/*
 * Implements the Orlo descriptor's facets over one fake-SSL preference. rank reads the spec's
 * score total, compile turns the builder context's method into plan stages, and the two factories
 * pick a detector class from the port list. Each TLS stage or detector made here receives
 * _preferFakeSsl, so the constructor's choice reaches every path.
 */
#include "sockets/JInet/Protocol/JInetProtocolOrlo.h"

#include <algorithm>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Connect/JPlanBuilder.h"
#include "sockets/JInet/Detectors/JOrloDirectDetector443.h"
#include "sockets/JInet/Detectors/JOrloDirectDetectorOther.h"
#include "sockets/JInet/Detectors/JOrloHttpProxyDetector.h"
#include "sockets/JInet/Detectors/JOrloSocksProxyDetector.h"
#include "sockets/JInet/Detectors/JOrloTransparentProxyDetector.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Values/JConnectionSpec.h"

namespace sockets::jinet {

int64 JInetProtocolOrlo::rank(const std::shared_ptr<JConnectionSpec>& spec, const std::shared_ptr<JSpecExtra>& extra)
{
    // extra is only checked for presence; the rank itself comes from spec alone.
    if (!spec || !extra) return -1;
    return spec->score.getTotal();
}

QvResult JInetProtocolOrlo::compile(JPlanBuilder& builder)
{
    const JPlanContext& context = builder.getContext();
    // A context without a spec gets method 0, which no case matches, so it falls to the connection
    // error below.
    const uint32 method = context.spec ? context.spec->method : 0;
    switch (method) {
    case ConnectionSpec::kMethodDirect:
    case ConnectionSpec::kMethodSsl:
        builder.buildDirectPlan();
        break;
    case ConnectionSpec::kMethodHttpProxy:
        builder.buildOrloHttpProxyPlan(context.proxyAuthenticator, context.responseListener);
        break;
    case ConnectionSpec::kMethodSocksProxy:
        builder.buildSocksProxyPlan();
        break;
    case ConnectionSpec::kMethodTransparentHttpProxy:
        builder.buildTransparentProxyPlan(context.proxyAuthenticator, context.responseListener);
        break;
    default:
        return QvResult::makeError(QvNetworkError::eConnectError, u"no connection to host", QV_LOCATION);
    }
    // Direct connections never get TLS here; the SSL method gets it through the flag.
    if (context.ssl && method != ConnectionSpec::kMethodDirect) builder.addSslStage(u"SSL", _preferFakeSsl);
    // The ping test is added after any SSL stage, so with both flags the builder sees SSL first,
    // then ping.
    if (context.ping) builder.appendOrloPingTest();
    return QvResult(QvError::eNoError);
}

namespace {

constexpr uint32 kTlsPort = 443;
constexpr uint32 kHttpPort = 80;

bool listsPort(const std::vector<uint32>& ports, uint32 port)
{
    return std::find(ports.begin(), ports.end(), port) != ports.end();
}

} // namespace

std::shared_ptr<JConnectDetectorBase> JInetProtocolOrlo::createDirectDetector(bool byDnsName, bool ipv6,
                                                                              const std::vector<uint32>& ports,
                                                                              uint32 index)
{
    // Guards the subscript below: an index equal to the list size gives an empty pointer rather
    // than reading past the end.
    if (index >= ports.size()) return nullptr;
    const uint32 port = ports[index];
    if (port == kTlsPort) return std::make_shared<JOrloDirectDetector443>(_preferFakeSsl, byDnsName, ipv6);
    // Port 80 means transparent-proxy probing only when 443 is also listed; with ports {80} alone,
    // 80 falls through to the generic direct detector on port 80.
    if (port == kHttpPort && listsPort(ports, kTlsPort)) {
        return std::make_shared<JOrloTransparentProxyDetector>(_preferFakeSsl, byDnsName, ipv6);
    }
    return std::make_shared<JOrloDirectDetectorOther>(_preferFakeSsl, static_cast<uint16>(port), byDnsName, ipv6);
}

std::shared_ptr<JConnectDetectorBase> JInetProtocolOrlo::createProxyDetector(bool byDnsName, bool ipv6,
                                                                             const JProxyDef& proxy,
                                                                             const FidelityScore& score,
                                                                             const JDetectorsHistory& history,
                                                                             const std::vector<uint32>& ports)
{
    // front() below needs a non-empty list.
    if (ports.empty()) return nullptr;
    const bool tlsListed = listsPort(ports, kTlsPort);
    std::shared_ptr<JConnectDetectorBase> detector;
    if (tlsListed && proxy.type == eProxyHttp) {
        detector = std::make_shared<JOrloHttpProxyDetector>(_preferFakeSsl);
    } else if (proxy.type == eProxySocks) {
        // For a SOCKS proxy with ports {8443, 443} the target is 443; with {8443, 80} it is 8443,
        // the first entry.
        detector = std::make_shared<JOrloSocksProxyDetector>(_preferFakeSsl,
                                                             static_cast<uint16>(tlsListed ? kTlsPort : ports.front()));
    } else {
        return nullptr;
    }
    // Both branches share these setters, so the HTTP detector, whose constructor takes only the
    // preference, gets its address family, score, history and proxy here.
    detector->setByDnsName(byDnsName);
    detector->setIpv6(ipv6);
    detector->setScore(score);
    detector->setHistory(history);
    detector->setProxy(proxy);
    return detector;
}

} // namespace sockets::jinet
