#pragma once
// Gives every work item a thread of its own and keeps the live threads; the
// caller gets a handle that does not keep the thread alive. Threads are made
// only while the pool runs; finished ones are dropped whenever a thread is made
// or the pool stops or joins. Guarded by "BoundThreadPool::Lock", which is held
// while thread operations run (never the other way round).

#include <memory>
#include <vector>

#include "comm/thread/IExecutor.h"
#include "comm/thread/IJoinable.h"
#include "comm/thread/IThread.h"
#include "comm/thread/IThreadContext.h"
#include "comm/thread/IThreadFactory.h"
#include "comm/thread/QvConditionalLock.h"
#include "comm/thread/StartableState.h"

namespace comm::thread {

class BoundThreadPool final : public IExecutor, public IJoinable
{
public:
    // Without a factory, start makes one named "BoundThreadPool::Pool".
    explicit BoundThreadPool(std::shared_ptr<IThreadFactory> factory = nullptr);

    // Makes a thread for the work and starts it.
    int32 execute(std::shared_ptr<IRunnable> work) override;
    bool isRunning() override;
    bool isStopped() override;
    // Unstarted threads; 2019 unless the pool runs.
    int32 createThread(std::shared_ptr<IRunnable> work, std::shared_ptr<IJoinable>& out);
    int32 createThread(std::shared_ptr<IRunnable> work, std::shared_ptr<IThreadContext> context,
                       std::shared_ptr<IJoinable>& out);
    // A thread that runs the iteration in a loop until it is stopped.
    int32 createLoopThread(std::shared_ptr<IRunnable> iteration, std::shared_ptr<IThreadContext> context,
                           std::shared_ptr<IJoinable>& out);

    int32 start() override;
    int32 stop() override;
    // Waits for the stop (up to timeoutMs), then joins every thread in what remains.
    int32 join(int32 timeoutMs) override;

    // Live threads (tests).
    std::size_t threadCount();

private:
    // Under the lock.
    int32 _create(std::shared_ptr<IRunnable> work, std::shared_ptr<IThreadContext> context,
                  std::shared_ptr<IThread>& thread, std::shared_ptr<IJoinable>& out);
    void _tidy();

    std::shared_ptr<QvConditionalLock> _lock;
    StartableState _state;
    std::vector<std::shared_ptr<IThread>> _threads;
    std::shared_ptr<IThreadFactory> _factory;
};

} // namespace comm::thread
