/*
 * The SOCKS proxy detector: a fixed method, a caller-given port and the SOCKS plan.
 */
#include "sockets/JInet/Detectors/JOrloSocksProxyDetector.h"

#include "sockets/JInet/Connect/JPlanBuilder.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Values/JConnectionSpec.h"

namespace sockets::jinet {

JOrloSocksProxyDetector::JOrloSocksProxyDetector(bool preferFakeSsl, uint16 port)
    : JLinearOrloDetectorBase(preferFakeSsl)
{
    // No setAddressing call here, so the record keeps the addressing and score that the setters or
    // updateProxy give it.
    getSpec()->method = ConnectionSpec::kMethodSocksProxy;
    setTargetPort(port);
}

void JOrloSocksProxyDetector::buildBasePlan(JPlanBuilder& builder)
{
    // Only the transport stages; buildPlan adds TLS and ping as usual.
    builder.buildSocksProxyPlan();
}

} // namespace sockets::jinet
