#pragma once
// Through a transparent HTTP proxy on the gateway host's port 80 (CONNECT to port 443):
// method Transparent (8), base score 160; the detector's port is 80. A proxy that asks
// for credentials (eAuthError 4005) counts as found. A front that answers 400
// (eNotFound 2008) is no proxy but the gateway's own port 80: the candidate becomes a
// direct one to port 80 (SSL when the configuration asks for TLS on direct
// connections, else Direct) and counts as found. Other failures leave the connect
// manager as it is.

#include "sockets/JInet/Detectors/JOrloHttpProxyDetectorBase.h"

namespace sockets::jinet {

class JOrloTransparentProxyDetector final : public JOrloHttpProxyDetectorBase
{
public:
    static constexpr uint32 kBaseScore = 160;
    static constexpr uint16 kTunnelPort = 443;
    static constexpr uint16 kProxyPort = 80;

    JOrloTransparentProxyDetector(bool preferFakeSsl, bool byDnsName, bool ipv6);

    uint16 getTargetPort() const override { return kProxyPort; }

protected:
    void buildBasePlan(JPlanBuilder& builder) override;
    void stagesFailed(const QvResult& result) override;
};

} // namespace sockets::jinet
