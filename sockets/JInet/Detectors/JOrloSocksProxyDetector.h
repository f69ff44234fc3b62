#pragma once
// Through a SOCKS 4 proxy to the gateway: method SOCKS (4), the proxy's score.

#include "sockets/JInet/Detectors/JLinearOrloDetectorBase.h"

namespace sockets::jinet {

class JOrloSocksProxyDetector final : public JLinearOrloDetectorBase
{
public:
    JOrloSocksProxyDetector(bool preferFakeSsl, uint16 port);

protected:
    void buildBasePlan(JPlanBuilder& builder) override;
};

} // namespace sockets::jinet
