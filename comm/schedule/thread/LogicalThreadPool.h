#pragma once
// Keeps a few logical threads ("LogicalPool.1", "LogicalPool.2", ...) made by a
// factory and lends them to pooled logical threads: the least lent running
// thread, or a new one while the least lent has reached the bind threshold and
// fewer than the maximum exist. Threads that nobody borrows are stopped down to
// the minimum. Guarded by "LogicalThreadPool::Lock"; joins with a timeout run
// outside it on a copy of the list.

#include <functional>
#include <memory>
#include <vector>

#include "comm/schedule/thread/ILogicalThread.h"
#include "comm/thread/IJoinable.h"
#include "comm/thread/QvConditionalLock.h"
#include "comm/thread/StartableState.h"

namespace comm::schedule::thread {

class LogicalThreadPool final : public comm::thread::IJoinable,
                                public ILogicalThreadLender,
                                public std::enable_shared_from_this<LogicalThreadPool>
{
public:
    using Visitor = std::function<void(const std::shared_ptr<ILogicalThread>&)>;

    explicit LogicalThreadPool(std::shared_ptr<ILogicalThreadFactory> factory);
    LogicalThreadPool(const LogicalThreadPool&) = delete;
    LogicalThreadPool& operator=(const LogicalThreadPool&) = delete;

    // 2021 without a factory; 2019 when started before; else the first failure
    // of making the minimum of threads.
    int32 start() override;
    // Stops every thread; 2000.
    int32 stop() override;
    // 2019 when never started; waits up to timeoutMs for the stop, then joins the
    // threads with that timeout.
    int32 join(int32 timeoutMs) override;

    // A pooled logical thread (not started) that borrows from this pool: 2019
    // unless running; 2004.
    int32 createThread(const QvString& name, std::shared_ptr<ILogicalThread>& out);
    // Calls the visitor for every running thread inside that thread's services:
    // 2022 without a visitor; 2019 unless running; 2007 when some thread's
    // services could not be entered; else 2000.
    int32 visitThreads(const Visitor& visitor);
    // Adds or stops threads as the limits ask; joins stopped ones up to
    // joinTimeoutMs (0: no wait). 2019 unless running.
    int32 refresh(int32 joinTimeoutMs);
    // The maximum is at least the minimum.
    int32 configure(uint32 minimum, uint32 maximum, uint32 threshold);

    // 2019 unless running; 2008 when no thread can be lent.
    int32 acquire(std::shared_ptr<ILogicalThread>& out) override;
    int32 release(const std::shared_ptr<ILogicalThread>& thread) override;

private:
    struct Entry
    {
        int64 sequence;
        std::shared_ptr<ILogicalThread> thread;
        int32 binds;
    };
    using Entries = std::vector<Entry>;

    // Under the lock.
    int32 _manageThreads();
    int32 _addThreads(std::size_t count);
    void _removeThreads(std::size_t count);
    Entry* _leastLent();
    static void _tidy(Entries& entries, int32 joinTimeoutMs);

    comm::thread::StartableState _state;
    std::shared_ptr<comm::thread::QvConditionalLock> _lock;
    Entries _entries;
    std::shared_ptr<ILogicalThreadFactory> _factory;
    int64 _sequence = 0;
    uint32 _minThreads = 0;
    uint32 _maxThreads = 0;
    uint32 _bindThreshold = 0;
};

} // namespace comm::schedule::thread
