#pragma once
// Through an HTTP proxy (CONNECT to the gateway's port 443, without credentials):
// method Proxy (2), the proxy's score. A proxy that refuses for want of credentials
// (eAuthError 4005) counts as found: it exists, and the extra holds its challenges.
// Other failures leave the connect manager as it is.

#include "sockets/JInet/Detectors/JOrloHttpProxyDetectorBase.h"

namespace sockets::jinet {

class JOrloHttpProxyDetector final : public JOrloHttpProxyDetectorBase
{
public:
    static constexpr uint16 kPort = 443;

    explicit JOrloHttpProxyDetector(bool preferFakeSsl);

protected:
    void buildBasePlan(JPlanBuilder& builder) override;
    void stagesFailed(const QvResult& result) override;
};

} // namespace sockets::jinet
