#pragma once
// Stages and listeners for the stage-engine tests: a stage the test drives by
// hand (it keeps to the rule that a cancelled stage stays silent), a listener
// that records the outcome of a run, and a host that records what reaches it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "sockets/JScheduler/Stages/IStageDirectorListener.h"
#include "sockets/JScheduler/Stages/IStageHost.h"
#include "sockets/JScheduler/Stages/JStageBase.h"

namespace sockets::jscheduler::test {

class ManualStage final : public JStageBase
{
public:
    // Runs in start, after the stage recorded it (to report from inside start).
    std::function<void(ManualStage&)> onStart;

    void start(IScheduler& scheduler) override;
    void cancel() override;

    // Reports that a cancelled stage would not make are dropped and counted.
    void complete();
    void fail(const QvResult& result);
    void timeOut();
    void progress();

    IStageHost* host() const { return getHost(); }

    int starts = 0;
    int cancels = 0;
    int suppressedReports = 0;
    IScheduler* scheduler = nullptr;

private:
    bool _mayReport();
    bool _cancelled = false;
};

// Records every outcome as a word: "success", "failed:<code>", "cancelled", "timeout".
class RecordingDirectorListener final : public IStageDirectorListener
{
public:
    void onSuccess() override { _record("success"); }
    void onFailed(const QvResult& result) override
    {
        lastFailure = result;
        _record("failed:" + std::to_string(result.getCode()));
    }
    void onCancelled() override { _record("cancelled"); }
    void onTimeout() override { _record("timeout"); }

    std::vector<std::string> outcomes;
    QvResult lastFailure;
    std::function<void()> afterOutcome;

private:
    void _record(const std::string& outcome)
    {
        outcomes.push_back(outcome);
        if (afterOutcome) afterOutcome();
    }
};

// A host that records the reports of the stage it hosts and answers fixed values.
class RecordingStageHost final : public IStageHost
{
public:
    void stageProgress() override { reports.push_back("progress"); }
    void stageComplete() override { reports.push_back("complete"); }
    void stageFailed(const QvResult& result) override { reports.push_back("failed:" + std::to_string(result.getCode())); }
    void stageTimedOut() override { reports.push_back("timeout"); }
    int32 getRemainingMs() override { return remainingMs; }
    void getProgress(uint32& index, uint32& count) override
    {
        index = progressIndex;
        count = progressCount;
    }

    std::vector<std::string> reports;
    int32 remainingMs = 0;
    uint32 progressIndex = 0;
    uint32 progressCount = 0;
};

} // namespace sockets::jscheduler::test
