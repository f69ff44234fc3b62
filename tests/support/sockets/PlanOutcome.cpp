/*
 * Collects the director's callbacks under one mutex and wakes waiters; the test thread blocks for
 * the first outcome while later ones are still appended.
 */
#include "tests/support/sockets/PlanOutcome.h"

#include <chrono>

#include "tests/support/WideText.h"

namespace sockets::jscheduler::test {

std::string PlanOutcome::waitForOutcome()
{
    std::unique_lock guard(_lock);
    // The predicate covers outcomes set before the wait began and spurious wakeups.
    _changed.wait_for(guard, std::chrono::seconds(10), [&] { return !_outcomes.empty(); });
    return _outcomes.empty() ? "none" : _outcomes.front();
}

std::vector<std::string> PlanOutcome::outcomes()
{
    std::lock_guard guard(_lock);
    return _outcomes;
}

std::string PlanOutcome::failureText()
{
    std::lock_guard guard(_lock);
    return qvtest::message(_failure);
}

void PlanOutcome::_set(std::string outcome, const QvResult& failure)
{
    std::lock_guard guard(_lock);
    _outcomes.push_back(std::move(outcome));
    // Overwritten on each call, so a later success clears an earlier failure.
    _failure = failure;
    _changed.notify_all();
}

} // namespace sockets::jscheduler::test
