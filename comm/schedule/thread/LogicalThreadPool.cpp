/*
 * Keeps entries of factory-made logical threads, each with a count of its current loans. start,
 * configure, acquire and release all pass through _manageThreads, which tidies the list and then
 * adds threads up to the minimum or stops unlent ones above it. _tidy stops and joins any entry
 * that is not running and drops those that have finished. The conditional lock guards the entries
 * and is notified on stop so that join can wait for it; joins with a real timeout run on a copy
 * after the lock is released.
 */
#include "comm/schedule/thread/LogicalThreadPool.h"

#include <algorithm>

#include "comm/collect/NoThrowMake.h"
#include "comm/logging/Log.h"
#include "comm/logging/StaticTags.h"
#include "comm/schedule/thread/PooledLogicalThread.h"
#include "comm/schedule/thread/ServicesScope.h"
#include "comm/thread/SingularGuard.h"

namespace comm::schedule::thread {

using comm::thread::ScopedSingularGuard;
using comm::thread::StartableState;

namespace {

const logging::LogTag& poolTag()
{
    return logging::staticTag(logging::StaticTag::LogicalThreadPool);
}

} // namespace

LogicalThreadPool::LogicalThreadPool(std::shared_ptr<ILogicalThreadFactory> factory)
    : _lock(std::make_shared<comm::thread::QvConditionalLock>(u"LogicalThreadPool::Lock")),
      _factory(std::move(factory))
{
}

int32 LogicalThreadPool::start()
{
    // Checked before the lock, since without a factory no thread could ever be made.
    if (!_factory)
        return 2021;
    ScopedSingularGuard guard(_lock);
    const int32 started = _state.start();
    if (started > 2000)
        return started;
    return _manageThreads();
}

int32 LogicalThreadPool::stop()
{
    ScopedSingularGuard guard(_lock);
    _state.stop();
    for (const Entry& entry : _entries)
        entry.thread->stop();
    // A zero timeout means no wait, so stop returns without blocking on the threads.
    _tidy(_entries, 0);
    // Wakes join callers that are waiting for the stopped state.
    _lock->notify();
    return 2000;
}

int32 LogicalThreadPool::join(int32 timeoutMs)
{
    ScopedSingularGuard guard(_lock);
    const int32 started = _state.checkStarted();
    if (started > 2000)
        return started;
    const int32 waited =
        _lock->waitUntil(timeoutMs, [this] { return _state.state() == StartableState::kStopped; });
    if (waited > 2000)
        return waited;
    // Joining a copy outside the lock keeps acquire and release from blocking; the second tidy
    // then drops from the real list the entries that finished meanwhile.
    Entries copy = _entries;
    guard.unlock();
    _tidy(copy, timeoutMs);
    guard.lock();
    _tidy(_entries, 0);
    return 2000;
}

int32 LogicalThreadPool::createThread(const QvString& name, std::shared_ptr<ILogicalThread>& out)
{
    ScopedSingularGuard guard(_lock);
    const int32 running = _state.checkRunning();
    if (running > 2000)
        return running;
    // A pool not owned by a shared_ptr hands over an empty weak reference.
    out = collect::makeSharedNoThrow<PooledLogicalThread>(name, weak_from_this());
    return out ? 2000 : 2004;
}

int32 LogicalThreadPool::visitThreads(const Visitor& visitor)
{
    if (!visitor)
        return 2022;
    ScopedSingularGuard guard(_lock);
    const int32 running = _state.checkRunning();
    if (running > 2000)
        return running;
    // The visitor runs on a copy without the pool's lock held, so a visitor that calls acquire or
    // release does not wait on it.
    _tidy(_entries, 0);
    const Entries copy = _entries;
    guard.unlock();

    int32 code = 2000;
    for (const Entry& entry : copy) {
        if (!entry.thread->isRunning())
            continue;
        // Services dropped at join cannot be entered; the visit goes on with the other threads,
        // and the result becomes 2007.
        const ServicesScope scope(entry.thread->services());
        if (scope.bound())
            visitor(entry.thread);
        else
            code = 2007;
    }
    return code;
}

int32 LogicalThreadPool::refresh(int32 joinTimeoutMs)
{
    ScopedSingularGuard guard(_lock);
    const int32 running = _state.checkRunning();
    if (running > 2000)
        return running;
    const int32 code = _manageThreads();
    // With 0, stopped threads are joined only by the final tidy's zero-timeout join.
    if (joinTimeoutMs != 0) {
        Entries copy = _entries;
        guard.unlock();
        _tidy(copy, joinTimeoutMs);
        guard.lock();
    }
    _tidy(_entries, 0);
    return code;
}

int32 LogicalThreadPool::configure(uint32 minimum, uint32 maximum, uint32 threshold)
{
    ScopedSingularGuard guard(_lock);
    _minThreads = minimum;
    // For example, configure(4, 2, t) stores a minimum and a maximum of 4.
    _maxThreads = std::max(minimum, maximum);
    _bindThreshold = threshold;
    // Before start the limits are only stored, and start applies them.
    return _state.state() == StartableState::kRunning ? _manageThreads() : 2000;
}

int32 LogicalThreadPool::acquire(std::shared_ptr<ILogicalThread>& out)
{
    ScopedSingularGuard guard(_lock);
    const int32 running = _state.checkRunning();
    if (running > 2000)
        return running;
    const int32 managed = _manageThreads();
    if (managed > 2000)
        return managed;
    Entry* picked = _leastLent();
    // Example: threshold 2, maximum 3, and two running threads lent 2 and 3 times. The least lent
    // has 2 loans, which reaches the threshold, and only 2 threads exist, so a third is made and
    // lent. With no running thread at all, one is added even at the maximum.
    if (!picked || (static_cast<uint32>(picked->binds) >= _bindThreshold && _entries.size() < _maxThreads)) {
        const int32 added = _addThreads(1);
        if (added > 2000)
            return added;
        // Looked up again because push_back may have moved the entries; the new thread, with 0
        // loans, is now the least lent.
        picked = _leastLent();
    }
    // Reached only when even the added thread is not running.
    if (!picked)
        return 2008;
    ++picked->binds;
    out = picked->thread;
    return 2000;
}

int32 LogicalThreadPool::release(const std::shared_ptr<ILogicalThread>& thread)
{
    ScopedSingularGuard guard(_lock);
    if (_state.state() != StartableState::kRunning)
        return 2000;
    const auto found = std::find_if(_entries.begin(), _entries.end(),
                                    [&](const Entry& entry) { return entry.thread == thread; });
    // An unknown thread, or one with no loans left, leaves the counts unchanged, so a count never
    // drops below zero.
    if (found != _entries.end() && found->binds > 0)
        --found->binds;
    // Failures are only logged here, and release still answers 2000.
    _manageThreads();
    return 2000;
}

int32 LogicalThreadPool::_manageThreads()
{
    _tidy(_entries, 0);
    int32 code = 2000;
    const std::size_t listed = _entries.size();
    // For example, with a minimum of 2 and 5 listed, 3 are to be stopped; with 1 listed, 1 is
    // added.
    if (listed < _minThreads) {
        code = _addThreads(_minThreads - listed);
    } else if (listed > _minThreads) {
        // Lent threads are skipped, so more than the minimum can remain; the tidy drops the
        // stopped ones that finish after a zero-timeout join.
        _removeThreads(listed - _minThreads);
        _tidy(_entries, 0);
    }
    if (code > 2000)
        logging::logResult(code, 2, poolTag(), u"manageThreads: failed to add or remove threads cleanly");
    return code;
}

int32 LogicalThreadPool::_addThreads(std::size_t count)
{
    // Stops at the first failure; threads already started stay listed.
    for (std::size_t added = 0; added < count; ++added) {
        if (!_factory)
            return 2002;
        // The sequence grows before each attempt, so a failure leaves a gap: after LogicalPool.2
        // fails, the next name is LogicalPool.3.
        ++_sequence;
        QvString name;
        name.format(u"LogicalPool.%I64d", _sequence);
        std::shared_ptr<ILogicalThread> thread;
        const int32 created = _factory->createThread(name, thread);
        if (created > 2000)
            return created;
        if (!thread)
            return 2004;
        const int32 started = thread->start();
        if (started > 2000)
            return started;
        // Only started threads are listed, each with no loans.
        _entries.push_back(Entry{_sequence, std::move(thread), 0});
    }
    return 2000;
}

void LogicalThreadPool::_removeThreads(std::size_t count)
{
    std::size_t stopped = 0;
    for (const Entry& entry : _entries) {
        if (stopped >= count)
            break;
        if (entry.binds != 0)
            continue;
        // Only threads that were running count toward the quota, so entries stopped earlier do not
        // use it up.
        const bool wasRunning = entry.thread->isRunning();
        entry.thread->stop();
        if (wasRunning)
            ++stopped;
    }
}

LogicalThreadPool::Entry* LogicalThreadPool::_leastLent()
{
    Entry* least = nullptr;
    for (Entry& entry : _entries) {
        // Only running threads are candidates; the strict less-than gives ties to the earliest
        // entry.
        if (entry.thread->isRunning() && (!least || entry.binds < least->binds))
            least = &entry;
    }
    return least;
}

void LogicalThreadPool::_tidy(Entries& entries, int32 joinTimeoutMs)
{
    for (const Entry& entry : entries) {
        // Each entry that is not running is stopped and joined before filtering, so a thread whose
        // join succeeds reports finished and is dropped.
        if (!entry.thread->isRunning()) {
            entry.thread->stop();
            entry.thread->join(joinTimeoutMs);
        }
    }
    Entries kept;
    for (const Entry& entry : entries) {
        if (!entry.thread->isFinished())
            kept.push_back(entry);
    }
    // The list is replaced only when something was dropped.
    if (kept.size() < entries.size())
        entries = std::move(kept);
}

} // namespace comm::schedule::thread
