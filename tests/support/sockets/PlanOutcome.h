#pragma once
// The outcome of a stage director's run as a word ("success", "failed:<code>",
// "cancelled", "timeout"), with the failure; the test thread waits for it while the
// plan runs on a scheduler loop.

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "sockets/JScheduler/Stages/IStageDirectorListener.h"

namespace sockets::jscheduler::test {

class PlanOutcome final : public IStageDirectorListener
{
public:
    void onSuccess() override { _set("success", QvResult()); }
    void onFailed(const QvResult& result) override { _set("failed:" + std::to_string(result.getCode()), result); }
    void onCancelled() override { _set("cancelled", QvResult()); }
    void onTimeout() override { _set("timeout", QvResult()); }

    // The first outcome (10 s at most; "none" without one).
    std::string waitForOutcome();
    std::vector<std::string> outcomes();
    // The last failure's message, UTF-8.
    std::string failureText();

private:
    void _set(std::string outcome, const QvResult& failure);

    std::mutex _lock;
    std::condition_variable _changed;
    std::vector<std::string> _outcomes;
    QvResult _failure;
};

} // namespace sockets::jscheduler::test
