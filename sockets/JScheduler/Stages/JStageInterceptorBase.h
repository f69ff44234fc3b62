#pragma once
// A stage that wraps another: towards its own host it is the stage, towards the
// inner stage it is the host. start and cancel go to the inner stage; the time
// and progress questions of the inner stage go to the interceptor's own host.
// By default the inner stage's reports pass on unchanged; concrete interceptors
// override the ones they watch.

#include <memory>

#include "sockets/JScheduler/Stages/IStageHost.h"
#include "sockets/JScheduler/Stages/JStageBase.h"

namespace sockets::jscheduler {

class JStageInterceptorBase : public JStageBase, public IStageHost
{
public:
    // Keeps the stage and becomes its host.
    void setInner(std::shared_ptr<IStage> inner);
    const std::shared_ptr<IStage>& getInner() const { return _inner; }

    void start(IScheduler& scheduler) override;
    void cancel() override;

    void stageProgress() override { reportProgress(); }
    void stageComplete() override { reportComplete(); }
    void stageFailed(const QvResult& result) override { reportFailure(result); }
    void stageTimedOut() override { reportTimeout(); }
    // The own host's answers (0 and 0/0 without a host).
    int32 getRemainingMs() override;
    void getProgress(uint32& index, uint32& count) override;

private:
    std::shared_ptr<IStage> _inner;
};

} // namespace sockets::jscheduler
