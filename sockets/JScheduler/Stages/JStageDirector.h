#pragma once
// Runs a plan of stages one after another on the scheduler thread under one time
// budget and tells its listener the one outcome: success when the last stage
// completes, the failure of a stage unchanged, time-out (budget spent or a stage
// timed out: the running stage is cancelled), or cancellation. Later stages get
// what the earlier ones left of the budget (getRemainingMs).
//
// The director owns its stages; a run begins with start and ends with exactly
// one listener call. Reports that arrive while no stage runs (a stage breaking
// the rule that cancelled stages stay silent) are ignored.

#include <cstddef>
#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Time/QvTickClock.h"
#include "sockets/JScheduler/JTimeoutHelper.h"
#include "sockets/JScheduler/Stages/IStage.h"
#include "sockets/JScheduler/Stages/IStageDirectorListener.h"
#include "sockets/JScheduler/Stages/IStageHost.h"

namespace sockets::jscheduler {

class JStageDirector final : public JTimeoutHelper, public IStageHost
{
public:
    // The budget's remaining time reads the tick clock (null: the system clock).
    explicit JStageDirector(std::shared_ptr<QvTickClock> tickClock = nullptr);
    // Drops the stages, then withdraws a pending budget task.
    ~JStageDirector() override;

    // Plain pointer: the owner keeps the listener alive for the run.
    void setListener(IStageDirectorListener* listener) { _listener = listener; }
    // Becomes the stage's host and appends it (between runs only).
    void addStage(std::shared_ptr<IStage> stage);
    // Between runs only.
    void clearStages();

    // Arms the budget and starts the first stage; without stages the listener
    // hears onSuccess before this returns.
    void start(IScheduler& scheduler, uint32 budgetMs);
    // While a stage runs: cancels it and the budget, then onCancelled. Otherwise
    // nothing, and the listener hears nothing.
    void cancel();

    void stageProgress() override {}
    void stageComplete() override;
    void stageFailed(const QvResult& result) override;
    void stageTimedOut() override;
    int32 getRemainingMs() override;
    void getProgress(uint32& index, uint32& count) override;

    void handleTimeout() override;

    bool isRunning() const { return _running != kNoStage; }

private:
    static constexpr std::size_t kNoStage = static_cast<std::size_t>(-1);

    // Starts the stage at the position (the caller made it the running one).
    void _startStage(std::size_t position);

    IStageDirectorListener* _listener = nullptr;
    std::vector<std::shared_ptr<IStage>> _stages;
    std::size_t _running = kNoStage;
};

} // namespace sockets::jscheduler
