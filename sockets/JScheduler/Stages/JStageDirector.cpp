/*
 * Runs the stages in order. start arms the budget and starts stage 0, and each stageComplete
 * starts the next one; the last one ends the run with onSuccess. _running holds the running index
 * or kNoStage, and every report handler checks it first, so only the first outcome of a run
 * reaches the listener. Each ending resets _running before the listener hears it.
 */
#include "sockets/JScheduler/Stages/JStageDirector.h"

#include "sockets/JScheduler/IScheduler.h"

namespace sockets::jscheduler {

JStageDirector::JStageDirector(std::shared_ptr<QvTickClock> tickClock) : JTimeoutHelper(std::move(tickClock)) {}

JStageDirector::~JStageDirector()
{
    clearStages();
}

void JStageDirector::addStage(std::shared_ptr<IStage> stage)
{
    // Null stages are dropped here, so every entry of _stages can be dereferenced.
    if (!stage) return;
    stage->setHost(this);
    _stages.push_back(std::move(stage));
}

void JStageDirector::clearStages()
{
    _stages.clear();
    _running = kNoStage;
}

void JStageDirector::start(IScheduler& scheduler, uint32 budgetMs)
{
    // The budget is armed even for an empty plan and withdrawn at once, so an empty plan succeeds
    // with no timer left pending.
    startTimeout(scheduler, budgetMs);
    if (_stages.empty()) {
        cancelTimeout();
        if (_listener != nullptr) _listener->onSuccess();
        return;
    }
    _running = 0;
    _startStage(0);
}

void JStageDirector::cancel()
{
    if (!isRunning()) return;
    // The local copy keeps the stage alive while it cancels.
    const std::shared_ptr<IStage> stage = _stages[_running];
    stage->cancel();
    _running = kNoStage;
    cancelTimeout();
    if (_listener != nullptr) _listener->onCancelled();
}

void JStageDirector::stageComplete()
{
    if (!isRunning()) return;
    // Example: with 3 stages, completing stage 2 gives next 3, which equals the size, so the run
    // succeeds instead of starting another stage.
    const std::size_t next = _running + 1;
    if (next == _stages.size()) {
        _running = kNoStage;
        cancelTimeout();
        if (_listener != nullptr) _listener->onSuccess();
        return;
    }
    _running = next;
    _startStage(next);
}

void JStageDirector::stageFailed(const QvResult& result)
{
    if (!isRunning()) return;
    _running = kNoStage;
    cancelTimeout();
    if (_listener != nullptr) _listener->onFailed(result);
}

void JStageDirector::stageTimedOut()
{
    // The budget's task stays scheduled; it finds no stage running when it fires.
    handleTimeout();
}

int32 JStageDirector::getRemainingMs()
{
    return getDeadline().getRemainingMs();
}

void JStageDirector::getProgress(uint32& index, uint32& count)
{
    count = static_cast<uint32>(_stages.size());
    // Example: with stage 1 of 3 running, index is 1 and count is 3; with none running, index
    // equals count, 3.
    index = isRunning() ? static_cast<uint32>(_running) : count;
}

void JStageDirector::handleTimeout()
{
    // Unlike cancel and failure, this path does not call cancelTimeout.
    if (!isRunning()) return;
    const std::shared_ptr<IStage> stage = _stages[_running];
    stage->cancel();
    _running = kNoStage;
    if (_listener != nullptr) _listener->onTimeout();
}

void JStageDirector::_startStage(std::size_t position)
{
    // The stage may end the run from inside start, and the listener may then
    // drop this director: the stage must live until its start returns.
    const std::shared_ptr<IStage> stage = _stages[position];
    stage->start(*getScheduler());
}

} // namespace sockets::jscheduler
