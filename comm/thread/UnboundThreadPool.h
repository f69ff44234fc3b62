#pragma once
// Runs short work items on a runtime dynamic thread pool (1 to 15 threads, 60 s
// idle time) through a QvPoolWrapper that owns it, and hands out executable
// iterations over it. Guarded by "ConditionLock".

#include <memory>

#include "comm/thread/IIterationExecutor.h"
#include "comm/thread/QvConditionalLock.h"
#include "comm/thread/QvPoolWrapper.h"
#include "comm/thread/StartableState.h"

namespace comm::thread {

class UnboundThreadPool final : public IIterationExecutor
{
public:
    static constexpr uint32 kInitialThreads = 1;
    static constexpr uint32 kMaximumThreads = 15;
    static constexpr int32 kIdleSeconds = 60;

    // The runtime pool and its log names take the name.
    explicit UnboundThreadPool(const QvChar* name);

    int32 execute(std::shared_ptr<IRunnable> work) override;
    bool isRunning() override;
    bool isStopped() override;
    // 2002 without an iteration; 2019 unless running.
    int32 createIteration(std::shared_ptr<IRunnable> iteration, std::shared_ptr<IJoinable>& out) override;

    int32 start() override;
    int32 stop() override;
    // Waits for the stop, then joins the wrapper (which stops the runtime pool).
    int32 join(int32 timeoutMs) override;

private:
    std::shared_ptr<QvConditionalLock> _lock;
    StartableState _state;
    std::shared_ptr<QvPoolWrapper> _wrapper;
    std::shared_ptr<QvPoolWrapper> _active;
};

} // namespace comm::thread
