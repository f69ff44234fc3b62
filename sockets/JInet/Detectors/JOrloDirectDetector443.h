#pragma once
// Direct to the gateway's port 443 over TLS, ending with the gateway ping test:
// method SSL (32), base score 200.

#include "sockets/JInet/Detectors/JLinearOrloDetectorBase.h"

namespace sockets::jinet {

class JOrloDirectDetector443 final : public JLinearOrloDetectorBase
{
public:
    static constexpr uint32 kBaseScore = 200;
    static constexpr uint16 kPort = 443;

    JOrloDirectDetector443(bool preferFakeSsl, bool byDnsName, bool ipv6);

protected:
    void buildBasePlan(JPlanBuilder& builder) override;
};

} // namespace sockets::jinet
