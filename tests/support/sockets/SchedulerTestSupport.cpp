/*
 * The fake clock keeps epoch, ticks and recorded sleeps in one shared State that its tick clock
 * also holds, so that tick clock stays valid after the fake clock is gone; sleep moves the state
 * rather than waiting.
 */
#include "tests/support/sockets/SchedulerTestSupport.h"

#include <chrono>
#include <thread>

namespace sockets::jscheduler::test {

class FakeSchedulerClock::Ticks final : public QvTickClock
{
public:
    explicit Ticks(std::shared_ptr<State> state) : _state(std::move(state)) {}
    uint32 getTickCount() const override { return _state->ticks.load(); }

private:
    std::shared_ptr<State> _state;
};

FakeSchedulerClock::FakeSchedulerClock(uint64 epochMs)
    : _state(std::make_shared<State>()), _tickClock(std::make_shared<Ticks>(_state))
{
    _state->epochMs = epochMs;
}

void FakeSchedulerClock::sleep(uint32 ms)
{
    {
        std::lock_guard guard(_state->lock);
        _state->sleeps.push_back(ms);
    }
    advance(ms);
    // Lets other threads of a driver test make progress without real waiting.
    std::this_thread::yield();
}

void FakeSchedulerClock::advance(uint64 ms)
{
    _state->epochMs += ms;
    // The counters move one at a time, so a reader may see only one advanced; ticks wrap, so
    // advancing 4294967296 ms leaves them as they were.
    _state->ticks += static_cast<uint32>(ms);
}

std::vector<uint32> FakeSchedulerClock::sleeps() const
{
    std::lock_guard guard(_state->lock);
    return _state->sleeps;
}

std::shared_ptr<LambdaSchedulerTask> journalTask(std::vector<int>& journal, int label)
{
    // The journal is captured by reference and must outlive every run.
    return std::make_shared<LambdaSchedulerTask>([&journal, label](IScheduler&) { journal.push_back(label); });
}

bool eventually(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace sockets::jscheduler::test
