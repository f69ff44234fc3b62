/*
 * The HTTP CONNECT proxy detector: fixed method and port, the proxy plan, and auth failures mapped
 * to found.
 */
#include "sockets/JInet/Detectors/JOrloHttpProxyDetector.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Connect/JPlanBuilder.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Values/JConnectionSpec.h"

namespace sockets::jinet {

JOrloHttpProxyDetector::JOrloHttpProxyDetector(bool preferFakeSsl) : JOrloHttpProxyDetectorBase(preferFakeSsl)
{
    getSpec()->method = ConnectionSpec::kMethodHttpProxy;
    setTargetPort(kPort);
}

void JOrloHttpProxyDetector::buildBasePlan(JPlanBuilder& builder)
{
    // The detector passes itself as the response listener, so every proxy answer reaches
    // onResponse.
    builder.buildOrloHttpProxyPlan(nullptr, this);
}

void JOrloHttpProxyDetector::stagesFailed(const QvResult& result)
{
    // The challenges were already captured by onResponse. Other failures report failed directly,
    // without cancelling the connect manager.
    if (result.getCode() == QvNetworkError::eAuthError) {
        reportFound();
    } else {
        reportFailed();
    }
}

} // namespace sockets::jinet
