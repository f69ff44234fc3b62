/*
 * A direct detector to port 443 whose method is fixed at SSL and whose plan ends with the ping
 * test.
 */
#include "sockets/JInet/Detectors/JOrloDirectDetector443.h"

#include "sockets/JInet/Connect/JPlanBuilder.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"

namespace sockets::jinet {

JOrloDirectDetector443::JOrloDirectDetector443(bool preferFakeSsl, bool byDnsName, bool ipv6)
    : JLinearOrloDetectorBase(preferFakeSsl)
{
    // The method is fixed here, unlike the other-port detector; port 443 makes _wantsSsl add the
    // TLS stage.
    getSpec()->method = ConnectionSpec::kMethodSsl;
    setTargetPort(kPort);
    setAddressing(kBaseScore, byDnsName, ipv6);
    // This flag makes buildPlan append the ping test.
    getExtra()->ping = true;
}

void JOrloDirectDetector443::buildBasePlan(JPlanBuilder& builder)
{
    builder.buildDirectPlan();
}

} // namespace sockets::jinet
