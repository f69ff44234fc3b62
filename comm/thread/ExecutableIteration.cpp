/*
 * Runs one iteration on an executor as a SingleIteration whose completion notifier stops this
 * object. join waits on the lock's condition until the run is settled. start builds the notifier
 * and the SingleIteration under the lock, then hands the run to the executor outside it. stop
 * cancels the run, drops the executor and wakes join when the run is already settled.
 */
#include "comm/thread/ExecutableIteration.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/thread/SingularGuard.h"

namespace comm::thread {

namespace {

// Stops the executable iteration when its single run is done.
class IterationCompletionNotifier final : public notify::INotifiable
{
public:
    explicit IterationCompletionNotifier(std::weak_ptr<ExecutableIteration> owner) : _owner(std::move(owner)) {}
    void notify() override
    {
        // The owner is held weakly, so the notifier does not keep the object alive; once the
        // object is gone, the notification does nothing.
        if (const std::shared_ptr<ExecutableIteration> owner = _owner.lock())
            owner->stop();
    }

private:
    std::weak_ptr<ExecutableIteration> _owner;
};

} // namespace

ExecutableIteration::ExecutableIteration(std::shared_ptr<IExecutor> executor, std::shared_ptr<IRunnable> iteration)
    : _lock(std::make_shared<QvConditionalLock>(u"ExecutableIteration::Lock")),
      _executor(std::move(executor)),
      _iteration(std::move(iteration))
{
}

int32 ExecutableIteration::start()
{
    ScopedSingularGuard guard(_lock);
    const int32 started = _state.start();
    if (started > 2000)
        return started;
    if (!_executor || !_iteration)
        return 2002;
    // weak_from_this is empty unless the object is owned by a shared_ptr; in that case the end of
    // the run never stops it.
    const auto notifier = collect::makeSharedNoThrow<IterationCompletionNotifier>(weak_from_this());
    if (!notifier)
        return 2004;
    _single = collect::makeSharedNoThrow<SingleIteration>(_iteration, notifier);
    if (!_single)
        return 2004;
    const std::shared_ptr<IExecutor> executor = _executor;
    const std::shared_ptr<SingleIteration> single = _single;
    // execute runs outside the lock, because an executor that runs the iteration at once would
    // reach stop through the notifier, and stop takes this lock.
    guard.unlock();
    return executor->execute(single);
}

int32 ExecutableIteration::stop()
{
    ScopedSingularGuard guard(_lock);
    _state.stop();
    if (_single)
        _single->cancel();
    // Notifies only when settled; a run still in flight wakes join later through the notifier's
    // own call to stop.
    if (_settled())
        _lock->notify();
    _executor.reset();
    return 2000;
}

int32 ExecutableIteration::join(int32 timeoutMs)
{
    ScopedSingularGuard guard(_lock);
    const int32 started = _state.checkStarted();
    if (started > 2000)
        return started;
    const int32 settled = _lock->waitUntil(timeoutMs, [this] { return _settled(); });
    if (settled > 2000)
        return settled;
    const int32 result = _single ? _single->result() : 2013;
    // 2013 (also the answer when there is no run), 2028 (read by _settled as a cancelled run) and
    // any code up to 2000 give 2000; any other code is the run's failure.
    if (result == 2013 || result == 2028 || result <= 2000)
        return 2000;
    return result;
}

bool ExecutableIteration::_settled() const
{
    if (_state.state() != StartableState::kStopped)
        return false;
    // A cancelled run that never reached the executor counts as settled.
    return !_single || _single->isDone() || _single->result() == 2028;
}

} // namespace comm::thread
