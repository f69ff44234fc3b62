#pragma once
// Makes the connection detectors of one gateway protocol: one per gateway server port
// or per proxy. The port list is the list of gateway server ports the caller tries.

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Connect/IJInetProtocolAttributes.h"

namespace sockets::jinet {

class JConnectDetectorBase;
class JDetectorsHistory;
class FidelityScore;
struct JProxyDef;

class ICandidateGenerator : public virtual IJInetProtocolAttributes
{
public:
    // A detector for the port at the index of the list, or empty.
    virtual std::shared_ptr<JConnectDetectorBase> createDirectDetector(bool byDnsName, bool ipv6,
                                                                       const std::vector<uint32>& ports,
                                                                       uint32 index) = 0;
    // A detector for the proxy, or empty.
    virtual std::shared_ptr<JConnectDetectorBase> createProxyDetector(bool byDnsName, bool ipv6, const JProxyDef& proxy,
                                                                      const FidelityScore& score,
                                                                      const JDetectorsHistory& history,
                                                                      const std::vector<uint32>& ports) = 0;
};

} // namespace sockets::jinet
