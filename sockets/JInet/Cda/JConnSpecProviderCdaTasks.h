#pragma once
// The tasks of JConnSpecProviderCda: those it posts to its driver thread, and the one
// that serves an acquirer on the acquirer's scheduler. Only the provider's source uses them.

#include <memory>
#include <optional>
#include <mutex>

#include "sockets/JInet/Cda/JConnSpecProviderCda.h"
#include "sockets/JScheduler/JTriggeredTaskBase.h"

namespace sockets::jinet {

// A task on the driver thread. It holds the provider by reference: the provider ends
// and joins its driver thread before it goes, so no such task outlives it.
class JConnSpecProviderCda::DriverTask : public jscheduler::ISchedulerTask
{
public:
    explicit DriverTask(JConnSpecProviderCda& provider) : _provider(provider) {}

    void run(jscheduler::IScheduler& scheduler) final
    {
        _provider._driverScheduler = &scheduler;
        // No phase reports now: what the last reports let go of can go.
        _provider._retired.clear();
        _run(_provider);
    }

protected:
    virtual void _run(JConnSpecProviderCda& provider) = 0;

private:
    JConnSpecProviderCda& _provider;
};

// A driver task that runs one reaction of the provider.
template <void (JConnSpecProviderCda::*Reaction)()>
class JConnSpecProviderCda::ReactionTask : public DriverTask
{
public:
    using DriverTask::DriverTask;

private:
    void _run(JConnSpecProviderCda& provider) override { (provider.*Reaction)(); }
};

class JConnSpecProviderCda::KickCdaTask final : public ReactionTask<&JConnSpecProviderCda::_startCda>
{
public:
    using ReactionTask::ReactionTask;
};

class JConnSpecProviderCda::KickCdaStartupTask final : public ReactionTask<&JConnSpecProviderCda::_startStartupCda>
{
public:
    using ReactionTask::ReactionTask;
};

class JConnSpecProviderCda::NotifyLinkConnectionEstablishedTask final
    : public ReactionTask<&JConnSpecProviderCda::_onLinkEstablished>
{
public:
    using ReactionTask::ReactionTask;
};

class JConnSpecProviderCda::NotifyLinkConnectionLostTask final : public ReactionTask<&JConnSpecProviderCda::_onLinkLost>
{
public:
    using ReactionTask::ReactionTask;
};

class JConnSpecProviderCda::NotifyDefaultRouteChangedTask final
    : public ReactionTask<&JConnSpecProviderCda::_onDefaultRouteChanged>
{
public:
    using ReactionTask::ReactionTask;
};

class JConnSpecProviderCda::KickCdaVerifyTask final : public DriverTask
{
public:
    KickCdaVerifyTask(JConnSpecProviderCda& provider, std::shared_ptr<JConnectionSpec> spec,
                      std::shared_ptr<JAddress> target)
        : DriverTask(provider), _spec(std::move(spec)), _target(std::move(target))
    {
    }

private:
    void _run(JConnSpecProviderCda& provider) override { provider._startVerify(_spec, _target); }

    const std::shared_ptr<JConnectionSpec> _spec;
    const std::shared_ptr<JAddress> _target;
};

// Serves one waiting acquirer on its own scheduler once a publish hands it a record and
// sets its trigger. The provider and the listener are held weakly (the provider keeps
// the task in its lists); the listener's address stays its identity for cancelling.
class JConnSpecProviderCda::AcquireSpecTask final : public jscheduler::JTriggeredTaskBase
{
public:
    AcquireSpecTask(std::weak_ptr<JConnSpecProviderCda> provider, jscheduler::IScheduler& scheduler,
                    const std::shared_ptr<IConnectionSpecListener>& listener)
        : JTriggeredTaskBase(u"AcquireSpecTrigger", false), _provider(std::move(provider)), _scheduler(&scheduler),
          _listener(listener), _listenerIdentity(listener.get())
    {
    }

    bool isFor(const jscheduler::IScheduler& scheduler, const IConnectionSpecListener* listener) const
    {
        return _scheduler == &scheduler && _listenerIdentity == listener;
    }

    // From the publish: the record to deliver, then the trigger.
    void deliver(std::shared_ptr<JConnectionSpec> spec)
    {
        {
            std::lock_guard guard(_specLock);
            _spec = std::move(spec);
        }
        getTrigger()->set();
    }
    // From a provider that stops: the refusal to deliver, then the trigger.
    void refuse(const QvResult& failure)
    {
        {
            std::lock_guard guard(_specLock);
            _failure = failure;
        }
        getTrigger()->set();
    }

    // Every other request of the listener ends with this answer.
    void run(jscheduler::IScheduler& scheduler) override;

private:
    const std::weak_ptr<JConnSpecProviderCda> _provider;
    const jscheduler::IScheduler* const _scheduler;
    const std::weak_ptr<IConnectionSpecListener> _listener;
    const IConnectionSpecListener* const _listenerIdentity;
    std::mutex _specLock;
    std::shared_ptr<JConnectionSpec> _spec; // guarded by _specLock
    std::optional<QvResult> _failure;       // guarded by _specLock
};

} // namespace sockets::jinet
