#pragma once
// The instance's store of connection records (service 404): the last good connection
// method of each protocol, in memory and in the registry, handed to whoever waits for
// one, and the manual methods the user chose.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Interface/IJInetService.h"

namespace sockets::jscheduler {
class IScheduler;
}

namespace sockets::jinet {

struct ConnectionSpec;
struct JStoredSpecRecord;
class IJInetProtocolAttributes;
class IPersistSpecProcessor;
class ISpecStoreListener;
class JConnectionSpec;
class JInetConfig;

class IConnectionSpecStore : public IJInetService
{
public:
    // Keeps the configuration (not owned) and copies the legacy records into their
    // LastGood keys; the remembered records are not loaded: the cache starts empty.
    virtual void setConfig(JInetConfig* config) = 0;
    // The one listener (not owned), or null to remove it; it must outlive its registration.
    virtual void setListener(ISpecStoreListener* listener) = 0;
    // The cached record of a protocol index: true with its method bits, proxy IPv4 address
    // (network order) and proxy port; false when the store has none.
    virtual bool getCachedSpecSummary(int32 protocolIndex, uint32& methodBits, uint32& proxyIpv4,
                                      uint16& proxyPort) = 0;
    // Stores the record as the manual connection method of its protocol.
    virtual void storeManualSpec(QvResult& result, const ConnectionSpec& spec) = 0;

    // Remembers the record as the last good one of its protocol, in the registry and in
    // the cache, and serves the acquirers waiting for that protocol.
    virtual void storeSpec(const std::shared_ptr<JConnectionSpec>& spec) = 0;
    // On the scheduler's thread. The acquirer gets the cached record of the protocol at
    // once on this thread, or else the first record of the protocol stored later, on the
    // scheduler's thread. The acquirer is held weakly.
    virtual void acquireSpec(jscheduler::IScheduler& scheduler, const IJInetProtocolAttributes& protocol,
                             const std::shared_ptr<ISpecStoreListener>& acquirer) = 0;
    // Any thread: the acquirer's waits for the protocol end; it is not called for them.
    virtual void cancelAcquire(const IJInetProtocolAttributes& protocol, const ISpecStoreListener& acquirer) = 0;

    // The protocol's LastGood record; false when it is missing or fails a check.
    virtual bool readLastGood(int32 protocolIndex, JStoredSpecRecord& record) = 0;
    // The first manual entry of the protocol (source Manual); false when none.
    virtual bool readManual(int32 protocolIndex, JStoredSpecRecord& record) = 0;
    // Every manual entry of the protocol to the visitor, in entry order; false when none.
    virtual bool readManual(int32 protocolIndex, IPersistSpecProcessor& visitor) = 0;
};

} // namespace sockets::jinet
