#pragma once
// Service 404: the last good connection record of each protocol, kept in memory (the
// cache, which starts empty and only grows) and in the "ConnectionInfo/LastGood/Proto<n>"
// keys; the acquirers waiting for a protocol's first record; and the hand-entered
// records under "ConnectionInfo/Manual" (entries "0000" to "0019").
//
// Used from the detection driver (storing), the acquirers' scheduler threads and the
// library interface's callers. One lock guards the cache and the waiting acquirers;
// registry writes happen before it is taken, and nobody is called while it is held.
// The listener is called under a second lock that only storing and setListener take,
// so that it is never called after setListener has replaced it.

#include <map>
#include <memory>
#include <vector>

#include "runtime/Shared/Threads/QvCriticalSection.h"
#include "sockets/JInet/Sniff/IConnectionSpecStore.h"

namespace sockets::jinet {

class JConnSpecAcqTask;
class JInetStorageAccess;

class JConnectionSpecStore final : public IConnectionSpecStore
{
public:
    JConnectionSpecStore();
    ~JConnectionSpecStore() override;
    JConnectionSpecStore(const JConnectionSpecStore&) = delete;
    JConnectionSpecStore& operator=(const JConnectionSpecStore&) = delete;

    // 404.
    int32 getServiceId() const override;

    // Once, before the store is shared. For the legacy entries "0000" and "0001" under
    // "LastGood" that pass the Host layout's checks and whose protocol has no
    // "Proto<n>" key yet, writes that key; the legacy entries stay.
    void setConfig(JInetConfig* config) override;
    // Waits for a listener call that runs on another thread.
    void setListener(ISpecStoreListener* listener) override;
    bool getCachedSpecSummary(int32 protocolIndex, uint32& methodBits, uint32& proxyIpv4,
                              uint16& proxyPort) override;
    // Sets "Enabled" 1 under "Manual" and writes entry "%04d" of the protocol (Host
    // layout, "OriginalDetector" 1); entries of lower indexes that are missing become
    // placeholders ("Proto" -1). eNoError, also when single writes fail;
    // eBadParameter for a protocol outside 0 to 3 and eNotInitialized without a
    // configuration (nothing is written).
    void storeManualSpec(QvResult& result, const ConnectionSpec& spec) override;

    // Logs "Store spec for protocol %d, %d clients waiting", writes the LastGood record,
    // caches a copy, hands each waiting acquirer of the protocol its own copy (delivered
    // on its scheduler), then gives the listener a further copy. A null spec is ignored.
    void storeSpec(const std::shared_ptr<JConnectionSpec>& spec) override;
    void acquireSpec(jscheduler::IScheduler& scheduler, const IJInetProtocolAttributes& protocol,
                     const std::shared_ptr<ISpecStoreListener>& acquirer) override;
    // Also withdraws deliveries that were handed over but have not run yet.
    void cancelAcquire(const IJInetProtocolAttributes& protocol, const ISpecStoreListener& acquirer) override;

    bool readLastGood(int32 protocolIndex, JStoredSpecRecord& record) override;
    bool readManual(int32 protocolIndex, JStoredSpecRecord& record) override;
    bool readManual(int32 protocolIndex, IPersistSpecProcessor& visitor) override;

    // Writes the record into "LastGood/Proto<protocol>"; a record without protocol is
    // not written.
    void writeLastGood(const JStoredSpecRecord& record);

private:
    // The entries "0000" to "0019" in order: each one of the protocol that passes the
    // checks, with source Manual, goes to the visitor, or without one ends the walk in
    // the record.
    bool _walkManual(int32 protocolIndex, JStoredSpecRecord* first, IPersistSpecProcessor* visitor);
    void _migrateLegacy();
    // Caches a copy and serves the waiting acquirers of its protocol; answers the copy
    // for the listener.
    std::shared_ptr<JConnectionSpec> _updateCache(const JConnectionSpec& spec);
    // Null without a configuration.
    JInetStorageAccess* _storage() const;

    JInetConfig* _config = nullptr;

    QvCriticalSection _listenerSection;
    ISpecStoreListener* _listener = nullptr; // guarded by _listenerSection

    QvCriticalSection _lock;
    // Guarded by _lock:
    std::map<int32, std::shared_ptr<JConnectionSpec>> _cache;
    std::vector<std::shared_ptr<JConnSpecAcqTask>> _waiting;
    // Handed a record, possibly not yet run on their schedulers; held weakly, so the
    // ones that ran fall away.
    std::vector<std::weak_ptr<JConnSpecAcqTask>> _delivered;
};

} // namespace sockets::jinet
