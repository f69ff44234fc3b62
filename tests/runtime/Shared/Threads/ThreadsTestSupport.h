#pragma once
// Helpers of the thread and synchronisation tests: a log recorder that keeps
// the thread part of each record, a tick clock the test moves, shortened
// deadlock waits, and threads and tasks whose bodies are lambdas.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/Shared/Threads/QvMutex.h"
#include "runtime/Shared/Threads/QvTask.h"
#include "runtime/Shared/Threads/QvThread.h"
#include "tests/support/RecordingLogSink.h"

namespace qvtest {

// Every record that reaches the log forwarder while it lives, from any thread.
class LogRecorder
{
public:
    LogRecorder();
    ~LogRecorder();
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    std::vector<CapturedLogRecord> records() const;
    // Records whose message contains the text (at the level, unless -1).
    std::vector<CapturedLogRecord> find(const std::u16string& text, int32 level = -1) const;
    size_t count(const std::u16string& text, int32 level = -1) const { return find(text, level).size(); }
    // Index of the first record with the text at or after start; -1 when none.
    int indexOf(const std::u16string& text, size_t start = 0) const;

private:
    mutable std::mutex _lock;
    std::vector<CapturedLogRecord> _records;
    std::shared_ptr<RecordingLogSink> _sink;
    std::unique_ptr<ScopedLogForwarder> _forwarder;
};

// While it lives, the tick count (GetTickCount) is what the test sets.
class FakeTicks
{
public:
    explicit FakeTicks(uint32 start = 1000000);
    ~FakeTicks();
    FakeTicks(const FakeTicks&) = delete;
    FakeTicks& operator=(const FakeTicks&) = delete;

    void advance(uint32 ms) { _state->now += ms; }
    // From now on every reading moves the clock on by ms after answering.
    void advanceOnEveryRead(uint32 ms) { _state->step = ms; }

private:
    struct State
    {
        std::atomic<uint32> now;
        std::atomic<uint32> step{0};
    };
    std::shared_ptr<State> _state;
};

// Holds a mutex on a thread of its own, from construction until release().
class MutexHolder
{
public:
    // holderLogName: the holding thread's log name.
    MutexHolder(QvMutex& mutex, const QvChar* holderLogName);
    ~MutexHolder();
    MutexHolder(const MutexHolder&) = delete;
    MutexHolder& operator=(const MutexHolder&) = delete;

    void release();

private:
    std::thread _holder;
    std::mutex _lock;
    std::condition_variable _changed;
    bool _held = false;
    bool _released = false;
};

// While it lives, the deadlock waits are short and both switches are on.
class ShortDeadlockWaits
{
public:
    explicit ShortDeadlockWaits(uint32 ms);
    ~ShortDeadlockWaits();
    ShortDeadlockWaits(const ShortDeadlockWaits&) = delete;
    ShortDeadlockWaits& operator=(const ShortDeadlockWaits&) = delete;
};

// Polls the condition until it holds (true) or ten seconds passed (false). For
// waiting on other threads; never a statement about speed.
bool eventually(const std::function<bool()>& condition);

// True while the OS thread of that id exists.
bool osThreadExists(uint32 threadId);

// A QvThread running a function; the function answers the thread's result.
class LambdaThread : public QvThread
{
public:
    using Body = std::function<QvResult(QvThread&)>;

    LambdaThread(const QvChar* name, Body body);
    ~LambdaThread() override;

    std::atomic<int> exits{0};

protected:
    QvResult run() override { return _body(*this); }
    void _onExit() override { ++exits; }

private:
    Body _body;
};

// A task running a function; handleFailure answers the given disposition.
class LambdaTask : public QvTask
{
public:
    using Body = std::function<QvResult(QvThread&)>;

    LambdaTask(const QvChar* name, int32 id, Body body, int32 disposition = kGoOn);

    void run(QvResult& result, QvThread& thread) override { result = _body(thread); }
    int32 handleFailure(const QvResult&) override
    {
        ++failuresHandled;
        return _disposition;
    }

    std::atomic<int> failuresHandled{0};

private:
    Body _body;
    const int32 _disposition;
};

// A gate tasks and threads wait at until the test opens it.
class Gate
{
public:
    void open();
    // Waits until open (true) or ten seconds passed (false).
    bool waitOpen();

private:
    std::mutex _lock;
    std::condition_variable _opened;
    bool _open = false;
};

// The calling thread's log name.
std::u16string currentThreadLogName();

} // namespace qvtest
