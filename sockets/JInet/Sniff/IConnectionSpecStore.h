#pragma once
// The instance's store of connection records (service 404): what was remembered as the last
// good connection method of each protocol, and the manual method the user chose.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Interface/IJInetService.h"

namespace sockets::jinet {

class ConnectionSpec;
class ISpecStoreListener;
class JInetConfig;

class IConnectionSpecStore : public IJInetService
{
public:
    // Keeps the configuration (not owned) and loads the remembered records.
    virtual void setConfig(JInetConfig* config) = 0;
    // The one listener (not owned), or null to remove it; it must outlive its registration.
    virtual void setListener(ISpecStoreListener* listener) = 0;
    // The cached record of a protocol index: true with its method bits, proxy IPv4 address
    // (network order) and proxy port; false when the store has none.
    virtual bool getCachedSpecSummary(int32 protocolIndex, uint32& methodBits, uint32& proxyIpv4,
                                      uint16& proxyPort) = 0;
    // Stores the record as the manual connection method of its protocol.
    virtual void storeManualSpec(QvResult& result, const ConnectionSpec& spec) = 0;
};

} // namespace sockets::jinet
