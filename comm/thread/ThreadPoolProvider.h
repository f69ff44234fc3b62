#pragma once
// The platform's execution provider: a bound pool (a thread per work item) and
// an unbound pool (short work on runtime pool threads). Both start and stop
// together; join joins the unbound pool first.

#include <memory>

#include "comm/thread/BoundThreadPool.h"
#include "comm/thread/IIterationExecutor.h"
#include "comm/thread/IThreadFactory.h"

namespace comm::thread {

class ThreadPoolProvider final : public IExecutor, public IJoinable
{
public:
    ThreadPoolProvider() = default;

    // Work for the unbound pool; 2019 without it.
    int32 execute(std::shared_ptr<IRunnable> work) override;
    // The bound pool's state (false without it).
    bool isRunning() override;
    bool isStopped() override;
    int32 createIteration(std::shared_ptr<IRunnable> iteration, std::shared_ptr<IJoinable>& out);
    int32 createThread(std::shared_ptr<IRunnable> work, std::shared_ptr<IThreadContext> context,
                       std::shared_ptr<IJoinable>& out);
    int32 createLoopThread(std::shared_ptr<IRunnable> iteration, std::shared_ptr<IThreadContext> context,
                           std::shared_ptr<IJoinable>& out);
    // Keeps or makes the unbound pool ("ThreadPoolProvider::Unbound") and the
    // thread factory ("ThreadPoolProvider::Bound"), then makes the bound pool; 2004
    // when something cannot be made.
    int32 init(std::shared_ptr<IThreadFactory> factory, std::shared_ptr<IIterationExecutor> unbound);

    // 2021 without both pools.
    int32 start() override;
    int32 stop() override;
    int32 join(int32 timeoutMs) override;

private:
    std::shared_ptr<BoundThreadPool> _bound;
    std::shared_ptr<IIterationExecutor> _unbound;
};

} // namespace comm::thread
