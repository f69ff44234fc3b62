/*
 * Carries one credentials answer from whatever thread the store uses onto the requester's
 * scheduler thread. start arms the time-out and registers the triggered part. answer stores the
 * result and credentials under the lock and fires the trigger, and run then delivers the matching
 * callback. handleTimeout and withdraw both remove the task from the scheduler.
 */
#include "sockets/JInet/Auth/JAcquisitionReportTask.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Auth/IAcquireCredentialsListener.h"
#include "sockets/JInet/Auth/ICredentialsTimeoutListener.h"
#include "sockets/JScheduler/IScheduler.h"

namespace sockets::jinet {

JAcquisitionReportTask::JAcquisitionReportTask(const JCredentialsKey& key, const JCredentialsKey& fallbackKey,
                                               IAcquireCredentialsListener& requester,
                                               std::weak_ptr<ICredentialsTimeoutListener> store)
    : JTriggeredTaskBase(u"JAcquisitionReportTaskTrigger", true),
      _key(key),
      _fallbackKey(fallbackKey),
      _requester(requester),
      _store(std::move(store)),
      _result(QvError::eNoError)
{
}

void JAcquisitionReportTask::start(jscheduler::IScheduler& scheduler, uint32 timeoutMs)
{
    startTimeout(scheduler, timeoutMs);
    scheduler.addTriggeredTask(shared_from_this(), getTrigger());
}

void JAcquisitionReportTask::answer(const QvResult& result, const JUserCredentials* credentials)
{
    {
        std::lock_guard guard(_answerLock);
        _result = result;
        // Credentials are copied only when a pointer is given; otherwise the held record is left
        // as it was.
        if (credentials != nullptr) _credentials.assign(*credentials);
    }
    // The trigger is set after the lock is released; run re-reads the answer under the same lock.
    fire();
}

void JAcquisitionReportTask::withdraw()
{
    // Read before the time-out is cancelled; removal is skipped when no scheduler is known.
    jscheduler::IScheduler* const scheduler = getScheduler();
    cancelTimeout();
    if (scheduler != nullptr) scheduler->removeTask(shared_from_this());
}

void JAcquisitionReportTask::run(jscheduler::IScheduler&)
{
    // The answer wins here: the time-out is stopped before the requester is called.
    cancelTimeout();
    _finished = true;
    QvResult result;
    JUserCredentials credentials;
    {
        std::lock_guard guard(_answerLock);
        result = _result;
        // Copies are taken under the lock, so the requester's callbacks run without holding it.
        credentials.assign(_credentials);
    }
    switch (result.getCode()) {
    case QvError::eNoError:
        _requester.onCredentials(credentials);
        break;
    case QvError::eTimeout:
        _requester.onCredentialsTimeout();
        break;
    case QvError::eUserCanceled:
        _requester.onAcquisitionAborted();
        break;
    default:
        _requester.onCredentialsFailed(result);
        break;
    }
}

void JAcquisitionReportTask::handleTimeout()
{
    // The store drops its reference on the way.
    const std::shared_ptr<JAcquisitionReportTask> self = shared_from_this();
    if (jscheduler::IScheduler* const scheduler = getScheduler()) scheduler->removeTask(self);
    if (const std::shared_ptr<ICredentialsTimeoutListener> store = _store.lock()) {
        store->onAcquisitionTimeout(_key, _fallbackKey, _requester);
    } else {
        _requester.onCredentialsTimeout();
    }
    // Set only after the store or requester was told, whereas run sets it before calling the
    // requester.
    _finished = true;
}

} // namespace sockets::jinet
