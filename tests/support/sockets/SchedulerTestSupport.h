#pragma once
// Helpers of the scheduler tests: a clock the test moves (sleeps advance it and
// are recorded), scheduler tasks whose run is a lambda, a socket over a handle
// the test owns, and a bounded wait for conditions reached by other threads.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/net/WinSockTypes.h"
#include "runtime/Shared/Time/QvTickClock.h"
#include "sockets/JScheduler/ISchedulerClock.h"
#include "sockets/JScheduler/ISchedulerTask.h"
#include "sockets/JScheduler/ISocketGate.h"
#include "sockets/JScheduler/JSocket.h"

namespace sockets::jscheduler::test {

// Epoch milliseconds and ticks that move only when the test (or a sleep) moves them.
class FakeSchedulerClock final : public ISchedulerClock
{
public:
    explicit FakeSchedulerClock(uint64 epochMs = 1700000000000ull);

    uint64 getEpochMilliseconds() override { return _state->epochMs.load(); }
    void sleep(uint32 ms) override;
    std::shared_ptr<QvTickClock> getTickClock() override { return _tickClock; }

    void advance(uint64 ms);
    std::vector<uint32> sleeps() const;

private:
    struct State
    {
        std::atomic<uint64> epochMs;
        std::atomic<uint32> ticks{5000};
        mutable std::mutex lock;
        std::vector<uint32> sleeps;   // guarded by lock
    };
    class Ticks;

    std::shared_ptr<State> _state;
    std::shared_ptr<QvTickClock> _tickClock;
};

// A scheduler task whose run is a lambda; counts its runs.
class LambdaSchedulerTask final : public ISchedulerTask
{
public:
    using Body = std::function<void(IScheduler&)>;

    explicit LambdaSchedulerTask(Body body = nullptr) : _body(std::move(body)) {}

    void run(IScheduler& scheduler) override
    {
        ++_runs;
        if (_body) _body(scheduler);
        ++_finishedRuns;
    }
    // Runs started (a body sees its own run counted).
    int runs() const { return _runs.load(); }
    // Runs whose body has returned: what another thread waits for before it looks
    // at what the body did.
    int finishedRuns() const { return _finishedRuns.load(); }
    void setBody(Body body) { _body = std::move(body); }

private:
    Body _body;
    std::atomic<int> _runs{0};
    std::atomic<int> _finishedRuns{0};
};

// A task that appends its label to a shared journal when it runs.
std::shared_ptr<LambdaSchedulerTask> journalTask(std::vector<int>& journal, int label);

// A JSocket over a handle that the test owns (not closed by the socket).
class HandleSocket final : public JSocket
{
public:
    explicit HandleSocket(platform::net::Socket handle) { _setHandle(handle); }
    // The handle is the test's: forgotten before the socket would close it.
    ~HandleSocket() override { _setHandle(platform::net::kInvalidSocket); }

    using JSocket::_setConnectPending;
    using JSocket::_setReadGate;
    using JSocket::_setWriteGate;
};

// A gate that answers what the test says.
class SwitchGate final : public ISocketGate
{
public:
    explicit SwitchGate(bool open) : _open(open) {}
    bool canTransferNow() override { return _open; }
    void clamp(uint32 requested, uint32& allowed) override { allowed = _open ? requested : 0; }
    void account(uint32) override {}
    void setOpen(bool open) { _open = open; }

private:
    bool _open;
};

// Polls the condition until it holds or 10 s pass (so a fault fails, not hangs).
bool eventually(const std::function<bool()>& condition);

} // namespace sockets::jscheduler::test
