/*
 * The transparent proxy detector, which maps auth failures to found and a not-found answer to a
 * direct fallback on port 80.
 */
#include "sockets/JInet/Detectors/JOrloTransparentProxyDetector.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Connect/JPlanBuilder.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Values/JConnectionSpec.h"

namespace sockets::jinet {

JOrloTransparentProxyDetector::JOrloTransparentProxyDetector(bool preferFakeSsl, bool byDnsName, bool ipv6)
    : JOrloHttpProxyDetectorBase(preferFakeSsl)
{
    getSpec()->method = ConnectionSpec::kMethodTransparentHttpProxy;
    // The record holds the tunnel port 443, while getTargetPort reports 80.
    setTargetPort(kTunnelPort);
    setAddressing(kBaseScore, byDnsName, ipv6);
}

void JOrloTransparentProxyDetector::buildBasePlan(JPlanBuilder& builder)
{
    builder.buildTransparentProxyPlan(nullptr, this);
}

void JOrloTransparentProxyDetector::stagesFailed(const QvResult& result)
{
    // Challenges were captured through onResponse.
    if (result.getCode() == QvNetworkError::eAuthError) {
        reportFound();
    } else if (result.getCode() == QvError::eNotFound) {
        // The fallback rewrites the record into a direct candidate to port 80 and raises the flag
        // the tracker reads in findBestSucceeded. The method follows the configuration, as
        // directMethod does.
        getSpec()->method = directMethod(getConfig().get());
        setTargetPort(kProxyPort);
        setFellBackToDirect();
        reportFound();
    } else {
        // Other failures report failed without cancelling the connect manager.
        reportFailed();
    }
}

} // namespace sockets::jinet
