/*
 * The shared parts of the gateway-protocol detectors: the record's protocol, the order of the
 * plan's stages, scoring by form of address, and the method a direct candidate takes.
 */
#include "sockets/JInet/Detectors/JLinearOrloDetectorBase.h"

#include "sockets/JInet/Connect/JPlanBuilder.h"
#include "sockets/JInet/Detectors/JDetectorScore.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"

namespace sockets::jinet {

JLinearOrloDetectorBase::JLinearOrloDetectorBase(bool preferFakeSsl) : _preferFakeSsl(preferFakeSsl)
{
    // run later overwrites this with the processor's protocol index.
    getSpec()->protocol = kOrloProtocol;
}

void JLinearOrloDetectorBase::buildPlan(JPlanBuilder& builder)
{
    buildBasePlan(builder);
    // context.ssl was set by _wantsSsl in run.
    if (builder.getContext().ssl) builder.addSslStage(u"SSL", _preferFakeSsl);
    // The ping test comes last, after any TLS stage, and only when the extra's ping flag is set,
    // as the direct detectors set it.
    if (getExtra()->ping) builder.appendOrloPingTest();
}

// Example: base 180 by DNS name over IPv6 gets +2 and then +1 on top of FidelityScore(180).
void JLinearOrloDetectorBase::setAddressing(uint32 baseScore, bool byDnsName, bool ipv6)
{
    setByDnsName(byDnsName);
    setIpv6(ipv6);
    setScore(detectorScore(baseScore, byDnsName, ipv6));
}

uint32 JLinearOrloDetectorBase::directMethod(const JInetConfig* config)
{
    // A null configuration gives Direct.
    return config != nullptr && config->useSslForDirect() ? ConnectionSpec::kMethodSsl : ConnectionSpec::kMethodDirect;
}

} // namespace sockets::jinet
