#pragma once
// One requester's wait for credentials that the store is to ask the user for. It
// runs its time-out and a triggered part ("JAcquisitionReportTaskTrigger") on the
// requester's scheduler: the store answers it from any thread (answer), and the
// triggered part then calls the requester on its own thread. Whichever comes first
// there, the answer or the time-out, withdraws the other.

#include <atomic>
#include <memory>
#include <mutex>

#include "runtime/Shared/Code/QvResult.h"
#include "sockets/JInet/Auth/JCredentialsKey.h"
#include "sockets/JInet/Auth/JUserCredentials.h"
#include "sockets/JScheduler/JTimeoutHelper.h"
#include "sockets/JScheduler/JTriggeredTaskBase.h"

namespace sockets::jinet {

class IAcquireCredentialsListener;
class ICredentialsTimeoutListener;

class JAcquisitionReportTask final : public jscheduler::JTimeoutHelper,
                                     public jscheduler::JTriggeredTaskBase,
                                     public std::enable_shared_from_this<JAcquisitionReportTask>
{
public:
    JAcquisitionReportTask(const JCredentialsKey& key, const JCredentialsKey& fallbackKey,
                           IAcquireCredentialsListener& requester, std::weak_ptr<ICredentialsTimeoutListener> store);

    const JCredentialsKey& getKey() const { return _key; }
    const JCredentialsKey& getFallbackKey() const { return _fallbackKey; }
    bool isFor(const JCredentialsKey& key, const IAcquireCredentialsListener& requester) const
    {
        return &_requester == &requester && _key == key;
    }

    // True once the requester was called (answer or time-out); the store then lets
    // go of the request.
    bool isFinished() const { return _finished.load(); }

    // On the requester's scheduler thread: starts the time-out and registers the
    // triggered part.
    void start(jscheduler::IScheduler& scheduler, uint32 timeoutMs);
    // Any thread: keeps the answer (credentials only with eNoError) and sets the trigger.
    void answer(const QvResult& result, const JUserCredentials* credentials);
    // On the requester's scheduler thread: stops the time-out and withdraws the
    // triggered part; the requester hears nothing more.
    void withdraw();

    // The answer to the requester: onCredentials, onCredentialsTimeout (eTimeout),
    // onAcquisitionAborted (eUserCanceled) or onCredentialsFailed.
    void run(jscheduler::IScheduler& scheduler) override;
    // The store hears of it (and tells the requester); without a store the requester
    // is told here.
    void handleTimeout() override;

private:
    const JCredentialsKey _key;
    const JCredentialsKey _fallbackKey;
    IAcquireCredentialsListener& _requester;
    const std::weak_ptr<ICredentialsTimeoutListener> _store;
    std::atomic<bool> _finished{false};
    std::mutex _answerLock;
    QvResult _result;               // guarded by _answerLock
    JUserCredentials _credentials;  // guarded by _answerLock
};

} // namespace sockets::jinet
