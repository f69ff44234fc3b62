/*
 * Helpers for the thread tests. Each scoped helper installs an override in its constructor and
 * undoes it in its destructor, so the object's lifetime bounds the change: the log forwarder, the
 * tick source and the deadlock waits. The blocking helpers, the mutex holder and the gate, pair a
 * std::mutex with a condition variable and a flag, so a wakeup sent before the wait begins is not
 * lost. Lookups on the log recorder work on a copy of the records taken under its lock.
 */
#include "tests/runtime/Shared/Threads/ThreadsTestSupport.h"

#include <condition_variable>
#include <sys/stat.h>

#include "platform/time/Clocks.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvCompactString.h"
#include "runtime/Shared/Threads/QvDeadlockSettings.h"

namespace qvtest {

LogRecorder::LogRecorder()
    : _sink(std::make_shared<RecordingLogSink>([this](const CapturedLogRecord& record) {
          std::lock_guard guard(_lock);
          _records.push_back(record);
      })),
      _forwarder(std::make_unique<ScopedLogForwarder>(_sink))
{
}

LogRecorder::~LogRecorder()
{
    // Forwarding stops before the sink is detached, because the sink's callback captures this and
    // must not run once the recorder is gone.
    _forwarder.reset();
    _sink->detach();
}

std::vector<CapturedLogRecord> LogRecorder::records() const
{
    std::lock_guard guard(_lock);
    // Returns a copy so callers can iterate without holding the lock.
    return _records;
}

std::vector<CapturedLogRecord> LogRecorder::find(const std::u16string& text, int32 level) const
{
    std::vector<CapturedLogRecord> found;
    for (const CapturedLogRecord& record : records()) {
        if (record.message.find(text) == std::u16string::npos) continue;
        // A level of -1 matches any level.
        if (level != -1 && record.level != level) continue;
        found.push_back(record);
    }
    return found;
}

int LogRecorder::indexOf(const std::u16string& text, size_t start) const
{
    // Copied once, so the indices refer to one snapshot even while other threads keep logging.
    const std::vector<CapturedLogRecord> all = records();
    for (size_t i = start; i < all.size(); ++i) {
        if (all[i].message.find(text) != std::u16string::npos) return static_cast<int>(i);
    }
    return -1;
}

FakeTicks::FakeTicks(uint32 start) : _state(std::make_shared<State>())
{
    _state->now = start;
    // The lambda holds the shared State, so it stays valid if the source outlives this object;
    // each read answers now and then adds step, so with now 1000 and step 5 the reads give 1000,
    // 1005, 1010.
    platform::time::setTickSourceForTesting([state = _state] { return state->now.fetch_add(state->step.load()); });
}

FakeTicks::~FakeTicks()
{
    platform::time::setTickSourceForTesting(nullptr);
}

MutexHolder::MutexHolder(QvMutex& mutex, const QvChar* holderLogName)
{
    // The holder thread locks the mutex, sets _held and then blocks until _released; the name is
    // copied into the lambda because holderLogName may not outlive the constructor.
    _holder = std::thread([this, &mutex, name = std::u16string(holderLogName)] {
        QvDebug::setThreadLogName(name.c_str());
        mutex.lock();
        std::unique_lock guard(_lock);
        _held = true;
        _changed.notify_all();
        _changed.wait(guard, [this] { return _released; });
        mutex.unlock();
        QvDebug::endThreadLogName();
    });
    std::unique_lock guard(_lock);
    // The constructor returns only once the mutex is held, so the test can rely on contention
    // right away.
    _changed.wait(guard, [this] { return _held; });
}

MutexHolder::~MutexHolder()
{
    release();
}

void MutexHolder::release()
{
    {
        std::lock_guard guard(_lock);
        _released = true;
    }
    _changed.notify_all();
    // joinable makes a second call harmless, as when release() is followed by the destructor.
    if (_holder.joinable()) _holder.join();
}

ShortDeadlockWaits::ShortDeadlockWaits(uint32 ms)
{
    // Both deadlock waits are set to ms and both detection switches are turned on.
    QvDeadlockSettings::setDeadlockWaitsForTesting(ms, ms);
    QvDeadlockSettings::setDetectionForTesting(true, true);
}

ShortDeadlockWaits::~ShortDeadlockWaits()
{
    // Restores the defaults, not whatever values were in force before construction.
    QvDeadlockSettings::setDeadlockWaitsForTesting(QvDeadlockSettings::kDefaultDeadlockWaitMs,
                                                   QvDeadlockSettings::kDefaultDeadlockWaitMs);
    QvDeadlockSettings::setDetectionForTesting(true, true);
}

bool eventually(const std::function<bool()>& condition)
{
    // The limit is measured on steady_clock, so a fake tick source does not shorten or stretch it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool osThreadExists(uint32 threadId)
{
    struct stat entry {};
    // Linux lists each thread of the process under /proc/self/task by its id, so stat succeeds
    // only while that thread exists.
    return stat(("/proc/self/task/" + std::to_string(threadId)).c_str(), &entry) == 0;
}

LambdaThread::LambdaThread(const QvChar* name, Body body) : QvThread(name, kComNone), _body(std::move(body)) {}

LambdaThread::~LambdaThread()
{
    // The body belongs to this object: it must have ended before the object goes.
    if (isRunning().getCode() == QvStatus::eYes) join(kInfinite, false, false);
}

LambdaTask::LambdaTask(const QvChar* name, int32 id, Body body, int32 disposition)
    : QvTask(name, id), _body(std::move(body)), _disposition(disposition)
{
}

void Gate::open()
{
    {
        std::lock_guard guard(_lock);
        _open = true;
    }
    // The notify comes after the lock is left; because the flag is set under the lock, a waiter
    // that arrives later returns at once.
    _opened.notify_all();
}

bool Gate::waitOpen()
{
    std::unique_lock guard(_lock);
    // The predicate form rechecks _open after each wakeup, so a spurious wakeup does not end the
    // wait.
    return _opened.wait_for(guard, std::chrono::seconds(10), [this] { return _open; });
}

std::u16string currentThreadLogName()
{
    QvCompactString name;
    QvDebug::getThreadLogName(name);
    // Built from text and length, not up to a terminator.
    return std::u16string(name.getText(), name.getLength());
}

} // namespace qvtest
