#pragma once
// The connection-record provider that finds its records by connection detection. Its
// driver thread "cda<n>" (n counts the providers of the process from 1) runs one
// detection phase at a time: the startup phase (the stored record, checked at the
// gateways) when the thread starts, the full phase (discovery and every method against
// the gateway address pool) when the startup phase found nothing or a new detection is
// asked for, and the verify phase (the current record against one other gateway
// address) for acquireForTarget. Each phase has 180000 ms. A verify asked for while a
// verify runs waits its turn and runs if the running one fails; a full phase that a
// verify interrupts, or that is asked for during one, runs if the verify fails.
//
// The best record of a phase is published: stored in the record store first, then,
// under the provider's lock, made current with the gateway address it reached and
// handed to every waiting acquirer, each served on its own scheduler. An acquirer that
// comes after a publish is served before acquire returns. Host code (listeners, the
// store) is never called under the provider's lock.
//
// With a link connect monitor in the configuration the provider listens to it: no
// phase starts while the computer has no link, the first link coming up and a moved
// default route start the full phase, and losing the last link stops the running
// phase (the current record stays). Every reaction runs as a task on the driver thread.
//
// Held by std::shared_ptr: its creator gives it its weak self reference (setSelf)
// before it is shared; that reference is what the link monitor and the acquirers'
// tasks hold. After stop nothing starts again.

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "runtime/Shared/Threads/QvCriticalSection.h"
#include "sockets/JInet/Cda/ICdaListener.h"
#include "sockets/JInet/Cda/ICdaStartupListener.h"
#include "sockets/JInet/Cda/ICdaVerifyListener.h"
#include "sockets/JInet/Sniff/IJInetLinkConnectListener.h"
#include "sockets/JInet/Sniff/JConnSpecProviderBase.h"
#include "sockets/JInet/Verify/JSpecCollector.h"
#include "sockets/JScheduler/JSchedulerDriver.h"

namespace sockets::jinet {

class JCdaCoordinator;
class JCdaStartupCoordinator;
class JCdaVerifyCoordinator;
class JConnectionSpec;

class JConnSpecProviderCda final : public JConnSpecProviderBase,
                                   private jscheduler::JSchedulerDriver,
                                   public ICdaListener,
                                   public ICdaStartupListener,
                                   public ICdaVerifyListener,
                                   public IJInetLinkConnectListener
{
public:
    static constexpr uint32 kPhaseBudgetMs = 180000;
    static constexpr uint32 kLoopTimeoutMs = 20;

    explicit JConnSpecProviderCda(std::shared_ptr<IJInetProtocol> protocol);
    // Stops the provider (see stop) when it was not stopped.
    ~JConnSpecProviderCda() override;

    // The provider's own shared pointer, held weakly; set once by the creator.
    void setSelf(const std::shared_ptr<JConnSpecProviderCda>& self) { _self = self; }

    // Registers with the configuration's link monitor (when there is one) and starts
    // the driver thread, whose first task starts the startup phase. Once only.
    void start() override;
    // Leaves the link monitor, marks the provider stopping and ends the driver thread,
    // which stops the running phase. Waiting acquirers keep waiting.
    void stop() override;
    // Served at once from the current record; otherwise the listener waits for the next
    // publish and a full phase is asked for.
    void acquire(jscheduler::IScheduler& scheduler, const std::shared_ptr<IConnectionSpecListener>& listener) override;
    // Every waiting request of the listener on that scheduler ends unanswered.
    void cancel(jscheduler::IScheduler& scheduler, const IConnectionSpecListener& listener) override;
    void requestDetection() override;
    // The target of the current record (the same shared object) is served at once;
    // another target waits for the next publish, and a verify phase checks a copy of
    // the current record (by host name when asked) at that target. Without a current
    // record (or without a target) as acquire.
    void acquireForTarget(const std::shared_ptr<JAddress>& target, bool byDnsName, jscheduler::IScheduler& scheduler,
                          const std::shared_ptr<IConnectionSpecListener>& listener) override;

    // Post a full phase, or a verify phase of the record at the target, to the driver.
    void requestCda();
    void requestVerify(const std::shared_ptr<JConnectionSpec>& spec, const std::shared_ptr<JAddress>& target);

    // --- The phases' reports, on the driver thread.
    void handleCdaFinished(const std::shared_ptr<JAddress>& address) override;
    void handleCdaStartupFinished(const std::shared_ptr<JAddress>& address) override;
    void handleCdaVerifyFinished(const std::shared_ptr<JAddress>& address) override;

    // --- IJInetLinkConnectListener: posted to the driver.
    void linkEstablished(int32 linkType) override;
    void linkLost() override;
    void defaultRouteChanged(int32 linkType) override;

private:
    class DriverTask;
    template <void (JConnSpecProviderCda::*Reaction)()>
    class ReactionTask;
    class KickCdaTask;
    class KickCdaStartupTask;
    class KickCdaVerifyTask;
    class NotifyLinkConnectionEstablishedTask;
    class NotifyLinkConnectionLostTask;
    class NotifyDefaultRouteChangedTask;
    class AcquireSpecTask;
    using AcquireTaskList = std::vector<std::shared_ptr<AcquireSpecTask>>;

    // JSchedulerDriver: the startup phase is the thread's first task; at its end every
    // phase is stopped.
    QvResult onThreadStart() override;
    void onThreadStop() override;

    // On the driver thread.
    void _startCda();
    void _startStartupCda();
    void _startVerify(const std::shared_ptr<JConnectionSpec>& spec, const std::shared_ptr<JAddress>& target);
    void _onLinkEstablished();
    void _onLinkLost();
    void _onDefaultRouteChanged();
    // False (and the text logged) when the link monitor says there is no link.
    bool _hasLink(const QvChar* notStartedText) const;
    // The startup or full phase's coordinator gets this provider as listener and its parts.
    template <class Coordinator>
    void _wire(Coordinator& coordinator);
    std::unique_ptr<JCdaCoordinator> _makeFullCoordinator();
    void _stopPhases();
    // A phase's coordinator must not be destroyed inside its own report: it is kept
    // until the next driver task.
    void _retire(std::shared_ptr<void> coordinator);
    void _publish(const std::shared_ptr<JConnectionSpec>& spec, const std::shared_ptr<JAddress>& target);
    void _publishBest(const std::shared_ptr<JAddress>& target);

    // Appends a waiting task for the listener and registers it with the scheduler; under _lock.
    void _addWaitingTask(jscheduler::IScheduler& scheduler, const std::shared_ptr<IConnectionSpecListener>& listener);
    // Takes the listener's tasks on that scheduler out of both lists and the scheduler: them.
    AcquireTaskList _cancelTasks(jscheduler::IScheduler& scheduler, const IConnectionSpecListener* listener);
    void _postToDriver(std::shared_ptr<DriverTask> task);

    std::weak_ptr<JConnSpecProviderCda> _self;
    std::atomic<bool> _stopping = false;

    QvCriticalSection _lock;
    std::shared_ptr<JConnectionSpec> _currentSpec;  // guarded by _lock
    std::shared_ptr<JAddress> _currentTarget;       // guarded by _lock
    AcquireTaskList _waitingTasks;                  // guarded by _lock
    AcquireTaskList _deliveringTasks;               // handed a record, not yet run; guarded by _lock

    // Driver thread only.
    jscheduler::IScheduler* _driverScheduler = nullptr;
    JSpecCollector _collector;
    std::unique_ptr<JCdaStartupCoordinator> _startup;
    std::unique_ptr<JCdaCoordinator> _full;
    std::shared_ptr<JCdaVerifyCoordinator> _verify;
    // The verify asked for while _verify ran (the latest one).
    struct VerifyRequest
    {
        std::shared_ptr<JConnectionSpec> spec;
        std::shared_ptr<JAddress> target;
    };
    std::optional<VerifyRequest> _nextVerify;
    std::vector<std::shared_ptr<void>> _retired;
};

} // namespace sockets::jinet
