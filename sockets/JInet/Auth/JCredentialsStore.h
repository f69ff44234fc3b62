#pragma once
// The proxy credentials of the library instance: an in-memory map from credentials
// keys to what the user entered, kept in the protected "AuthInfo" entry (value
// "Data", Base64 of JCredentialsBlob records) and filled on demand through the
// host's prompt.
//
// Prompts run one at a time on the pool "JCredentialsStorePool" (no thread at start,
// at most 2, idle time 30 s); requests wait in arrival order, and one answer
// completes every waiting request for the same keys. Requesters are called after the
// lock is released, or on their own scheduler thread through their waiting request.
//
// Credentials are bound to the proxy they were entered for: an entry stored under a
// realm key remembers the proxy's target text (the fallback key's second text) and
// serves only lookups for that proxy, so that two proxies naming the same realm
// never see each other's passwords. An entry read without a binding serves only
// through the fallback (target) key of a lookup.
//
// Registry failures are silent: a failed load leaves the map empty or partly filled,
// a failed save leaves the registry as it was.
//
// Held by std::shared_ptr (made with make_shared): its tasks hear it through weak
// references.

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Auth/ICredentialsAcquisitionListener.h"
#include "sockets/JInet/Auth/ICredentialsTimeoutListener.h"
#include "sockets/JInet/Auth/IUserCredentialsStore.h"
#include "sockets/JInet/Auth/JCredentialsKey.h"
#include "sockets/JInet/Auth/JUserCredentials.h"

class QvDynamicThreadPool;
class QvTask;

namespace sockets::jinet {

class JAcquisitionReportTask;
struct JCredentialsRecord;

class JCredentialsStore final : public IUserCredentialsStore,
                                public ICredentialsAcquisitionListener,
                                public ICredentialsTimeoutListener,
                                public std::enable_shared_from_this<JCredentialsStore>
{
public:
    // How long shutdown waits for a showing prompt to close.
    static constexpr uint32 kPromptCloseWaitMs = 5000;

    explicit JCredentialsStore(uint32 promptCloseWaitMs = kPromptCloseWaitMs);
    // Stops the pool when shutdown did not.
    ~JCredentialsStore() override;
    JCredentialsStore(const JCredentialsStore&) = delete;
    JCredentialsStore& operator=(const JCredentialsStore&) = delete;

    bool hasCredentials(const JCredentialsKey& key, const JCredentialsKey& fallbackKey) override;
    void getCredentials(const JCredentialsKey& key, const JCredentialsKey& fallbackKey,
                        IAcquireCredentialsListener& requester) override;
    void acquireCredentials(const JCredentialsKey& key, const JCredentialsKey& fallbackKey,
                            jscheduler::IScheduler& scheduler, uint32 timeoutMs,
                            IAcquireCredentialsListener& requester) override;
    void cancel(const JCredentialsKey& key, const JCredentialsKey& fallbackKey, jscheduler::IScheduler& scheduler,
                IAcquireCredentialsListener& requester) override;
    // Erases, and saves, only entries that serve these keys: a refused password of one
    // proxy leaves another proxy's entry of the same realm alone.
    void invalidate(const JCredentialsKey& key, const JCredentialsKey& fallbackKey) override;

    void setCredentialsUI(const std::shared_ptr<ICredentialsUI>& ui) override;
    void setConfig(JInetConfig* config) override;
    void load() override;
    void reload() override;
    // Waits kPromptCloseWaitMs at most for a showing prompt to close, then logs at level
    // 2 and goes on; the pool is stopped on a thread of its own then.
    void shutdown() override;

    void onAcquired(const JCredentialsKey& key, const JCredentialsKey& fallbackKey,
                    const JUserCredentials& credentials, bool persist) override;
    void onCancelled(const JCredentialsKey& key, const JCredentialsKey& fallbackKey) override;
    void onFailed(const JCredentialsKey& key, const JCredentialsKey& fallbackKey, const QvResult& result) override;
    void onAcquisitionTimeout(const JCredentialsKey& key, const JCredentialsKey& fallbackKey,
                              IAcquireCredentialsListener& requester) override;

private:
    struct StoredCredentials
    {
        JUserCredentials credentials;
        bool persist = false;
        // The target text of the proxy they were entered for; empty: unbound.
        QvString boundTarget;
    };
    struct PendingRequest
    {
        std::shared_ptr<JAcquisitionReportTask> report;
        // Answered, not yet delivered: still withdrawn by cancel.
        bool answered = false;
    };

    // The entry that serves the keys; call with _lock held.
    const StoredCredentials* _find(const JCredentialsKey& key, const JCredentialsKey& fallbackKey) const;
    // Whether an entry found under one of the keys serves them.
    static bool _serves(const StoredCredentials& entry, bool foundByFallback, const JCredentialsKey& key,
                        const JCredentialsKey& fallbackKey);
    void _put(const JCredentialsKey& key, const JUserCredentials& credentials, bool persist,
              const QvString& boundTarget);
    // The records of the registry entry (none when it cannot be read).
    std::vector<JCredentialsRecord> _readStoredRecords() const;
    // Replaces the map by the records; call with _lock held.
    void _replaceWithRecords(const std::vector<JCredentialsRecord>& records);
    // Writes the persisted entries; call with _lock held.
    void _save() const;
    // Answers every waiting request that the entries now serve; call with _lock held.
    void _answerServedRequests(const JCredentialsKey* acquiredKey, const JCredentialsKey* acquiredFallbackKey);
    // Answers every waiting request for these keys with the failure; call with _lock held.
    void _answerMatchingRequests(const JCredentialsKey& key, const JCredentialsKey& fallbackKey,
                                 const QvResult& result);
    // Queues the prompt for the first waiting request unless one runs or the store
    // shuts down; call with _lock held.
    void _startNextPrompt();
    // Stops the pool, on another thread when a task of it may never end.
    void _stopPool(bool tasksEnded);

    const uint32 _promptCloseWaitMs;
    mutable std::mutex _lock;
    std::map<JCredentialsKey, StoredCredentials> _credentials;  // guarded by _lock
    std::vector<PendingRequest> _pending;                       // guarded by _lock
    std::shared_ptr<QvTask> _runningPrompt;                     // guarded by _lock
    bool _shuttingDown = false;                                 // guarded by _lock
    std::shared_ptr<ICredentialsUI> _prompt;                    // guarded by _lock
    JInetConfig* _config = nullptr;                             // guarded by _lock
    std::shared_ptr<QvDynamicThreadPool> _pool;
};

} // namespace sockets::jinet
