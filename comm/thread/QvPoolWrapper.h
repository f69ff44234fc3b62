#pragma once
// Runs work items as tasks of a runtime dynamic thread pool. Tasks that run after
// the wrapper stopped skip their work (a single iteration settles as cancelled);
// only join stops the runtime pool (when the
// wrapper owns it). Guarded by "QvPoolWrapper::Lock".

#include <atomic>
#include <memory>

#include "comm/thread/IIterationExecutor.h"
#include "comm/thread/QvConditionalLock.h"
#include "comm/thread/StartableState.h"
#include "runtime/Shared/Threads/QvDynamicThreadPool.h"

namespace comm::thread {

class QvPoolWrapper final : public IIterationExecutor, public std::enable_shared_from_this<QvPoolWrapper>
{
public:
    // owned: join stops the pool.
    QvPoolWrapper(std::shared_ptr<QvDynamicThreadPool> pool, bool owned);

    // 2002 without work; 2019 unless running; else the pool's answer.
    int32 execute(std::shared_ptr<IRunnable> work) override;
    bool isRunning() override;
    bool isStopped() override;
    // Always 2018.
    int32 createIteration(std::shared_ptr<IRunnable> iteration, std::shared_ptr<IJoinable>& out) override;

    int32 start() override;
    int32 stop() override;
    int32 join(int32 timeoutMs) override;

    int32 taskCount() const { return _tasks.load(); }

private:
    void _runIfRunning(std::shared_ptr<IRunnable> work);

    std::shared_ptr<QvConditionalLock> _lock;
    StartableState _state;
    std::atomic<int32> _published{StartableState::kIdle};   // the state for tasks, read without the lock
    std::shared_ptr<QvDynamicThreadPool> _pool;
    bool _owned;
    std::atomic<int32> _tasks{0};
};

} // namespace comm::thread
