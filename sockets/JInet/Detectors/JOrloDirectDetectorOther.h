#pragma once
// Direct to a gateway port other than 443, ending with the gateway ping test: method
// SSL (32) when the configuration asks for TLS on direct connections, else Direct (1),
// decided when the plan is built; base score 180. Port 80 never gets the TLS stage.

#include "sockets/JInet/Detectors/JLinearOrloDetectorBase.h"

namespace sockets::jinet {

class JOrloDirectDetectorOther final : public JLinearOrloDetectorBase
{
public:
    static constexpr uint32 kBaseScore = 180;

    JOrloDirectDetectorOther(bool preferFakeSsl, uint16 port, bool byDnsName, bool ipv6);

protected:
    void buildBasePlan(JPlanBuilder& builder) override;
};

} // namespace sockets::jinet
