#pragma once
// A platform thread over one runtime thread (created suspended, multi-threaded
// COM mode). It runs its work item once, between the context's begin and end,
// and then requests its own stop so that isFinished turns true once it ended.
// Every operation runs under the mutex "QvThreadWrapper::Lock"; join releases
// it while it waits.

#include <memory>

#include "comm/logging/SimpleTag.h"
#include "comm/thread/ILockable.h"
#include "comm/thread/IRunnable.h"
#include "comm/thread/IThread.h"
#include "comm/thread/IThreadContext.h"
#include "comm/thread/StartableState.h"
#include "runtime/Shared/Threads/QvThread.h"

namespace comm::thread {

class QvThreadWrapper final : public IThread, private QvThread
{
public:
    // The thread is named after the context, or without one after fallbackName.
    QvThreadWrapper(std::shared_ptr<IRunnable> work, std::shared_ptr<IThreadContext> context,
                    const QvString& fallbackName);
    ~QvThreadWrapper() override = default;

    // 2019 when started before; 2021 without a valid runtime thread; else the
    // runtime's start (a failed start leaves the wrapper stopped).
    int32 start() override;
    int32 stop() override;
    // 2019 when never started; 2000 once the thread has ended; 2024 when the
    // timeout expired (logged unless the timeout is 0).
    int32 join(int32 timeoutMs) override;
    bool isRunning() override;
    bool isFinished() override;

private:
    QvResult run() override;

    std::shared_ptr<ILockable> _lock;
    logging::SimpleTag _tag;
    StartableState _state;
    std::shared_ptr<IRunnable> _work;
    std::shared_ptr<IThreadContext> _context;
};

} // namespace comm::thread
