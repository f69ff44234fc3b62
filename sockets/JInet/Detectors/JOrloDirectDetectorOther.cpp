/*
 * A direct detector to any given port, with its method chosen from the configuration when the plan
 * is built.
 */
#include "sockets/JInet/Detectors/JOrloDirectDetectorOther.h"

#include "sockets/JInet/Connect/JPlanBuilder.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"

namespace sockets::jinet {

JOrloDirectDetectorOther::JOrloDirectDetectorOther(bool preferFakeSsl, uint16 port, bool byDnsName, bool ipv6)
    : JLinearOrloDetectorBase(preferFakeSsl)
{
    setTargetPort(port);
    setAddressing(kBaseScore, byDnsName, ipv6);
    getExtra()->ping = true;
}

void JOrloDirectDetectorOther::buildBasePlan(JPlanBuilder& builder)
{
    // The method is chosen here because no configuration is set yet during construction; setConfig
    // comes later.
    getSpec()->method = directMethod(getConfig().get());
    builder.buildDirectPlan();
}

} // namespace sockets::jinet
