#pragma once
// Runs WPAD discovery (the URL of the proxy auto-configuration script, found
// through DHCP and DNS) at most once at a time, on a private one-thread pool
// "wpad", because it blocks for seconds. Requests that arrive meanwhile wait for
// the run in progress; a URL found is reused for six hours. Every answer reaches
// the requester on its own scheduler thread, within its own time-out.
//
// Embedded in the configuration of a library instance. runWpad and cancel are
// called on the requester's scheduler thread (the scheduler of the request);
// getWpadState from any thread.

#include <atomic>
#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Threads/QvCriticalSection.h"
#include "runtime/Shared/Threads/QvDynamicThreadPool.h"
#include "sockets/JInet/Interface/IWpadExecListener.h"
#include "sockets/JInet/Interface/IWpadUrlListener.h"

namespace sockets::jscheduler {
class ISchedulerClock;
class IScheduler;
} // namespace sockets::jscheduler

namespace sockets::jinet {

class IWpadListener;
class JAcquireWpadUrlTask;
class JRunWpadTask;
class JWpadExecutorLink;

class JWpadExecutor final : public IWpadUrlListener, public IWpadExecListener
{
public:
    // How long a found URL is reused: six hours, in epoch seconds.
    static constexpr uint64 kUrlLifetimeSeconds = 21600;

    // The clock's epoch time dates the found URL (null: the system clock).
    explicit JWpadExecutor(std::shared_ptr<jscheduler::ISchedulerClock> clock = nullptr);
    // Stops the pool first (a run in progress finishes, unreported); requests
    // still pending in their schedulers are cut off and never answer.
    ~JWpadExecutor() override;
    JWpadExecutor(const JWpadExecutor&) = delete;
    JWpadExecutor& operator=(const JWpadExecutor&) = delete;

    // Asks for the WPAD URL; the answer always comes through the requester. With a
    // URL found at most six hours ago, its onWpadUrl is called at once, on this
    // thread and under the executor's lock (it may call the executor again).
    // Otherwise a request with the time-out is queued on the scheduler and waits
    // for the current discovery, or starts one. The requester and its scheduler
    // must stay alive until it has its answer or has cancelled.
    void runWpad(jscheduler::IScheduler& scheduler, uint32 timeoutMs, IWpadListener& requester);
    // Withdraws the requester's first pending request: it hears nothing more.
    // Nothing when it has none. A discovery in progress goes on for the others
    // and the cache.
    void cancel(IWpadListener& requester);
    // Whether a discovery was ever started, and whether one ever found a URL.
    // Lock-free.
    void getWpadState(bool& started, bool& found) const;

    // IWpadUrlListener: a request has ended; the answer goes to its requester.
    void onWpadUrl(IWpadListener& requester, const QvString& url) override;
    void onWpadFailed(IWpadListener& requester, const QvResult& result) override;
    // The remembered URL of whatever age, else the requester's onWpadTimeout.
    void onWpadTimeout(IWpadListener& requester) override;

    // IWpadExecListener: the run's answer goes to every pending request. An
    // empty URL is no find: the remembered URL, its time and the found flag stay.
    void onUrlFound(const QvString& url) override;
    void onRunFailed(const QvResult& result) override;

private:
    // Takes the requester's first pending request out of the list (null when it
    // has none) and, with cancelling, withdraws it from its scheduler.
    std::shared_ptr<JAcquireWpadUrlTask> _removeRequest(IWpadListener& requester, bool cancelling);
    // Ends the current run and hands the answer to every pending request.
    void _answerPendingRequests(const QvString& url, const QvResult& result);
    uint64 _nowEpochSeconds() const;
    bool _isCacheFresh(uint64 nowSeconds) const;

    const std::shared_ptr<jscheduler::ISchedulerClock> _clock;
    uint64 _lastSuccessSeconds = 0;                                // guarded by _lock
    QvString _url;                                                 // guarded by _lock
    std::atomic<bool> _started{false};                             // written under _lock
    std::atomic<bool> _found{false};                               // written under _lock
    std::vector<std::shared_ptr<JAcquireWpadUrlTask>> _pending;    // guarded by _lock, arrival order
    std::shared_ptr<JRunWpadTask> _currentRun;                     // guarded by _lock
    const std::shared_ptr<JWpadExecutorLink> _link;
    QvCriticalSection _lock;
    QvDynamicThreadPool _pool;
};

} // namespace sockets::jinet
