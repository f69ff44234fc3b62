#pragma once
// Adds every stage to the director unchanged.

#include "sockets/JScheduler/Stages/IStageSubmitter.h"
#include "sockets/JScheduler/Stages/JStageDirector.h"

namespace sockets::jinet {

class JSimpleStageSubmitter final : public IStageSubmitter
{
public:
    // The director outlives the submitter.
    explicit JSimpleStageSubmitter(jscheduler::JStageDirector& director) : _director(director) {}
    JSimpleStageSubmitter(const JSimpleStageSubmitter&) = delete;
    JSimpleStageSubmitter& operator=(const JSimpleStageSubmitter&) = delete;

    void submit(std::shared_ptr<jscheduler::IStage> stage, const QvChar* description) override;

private:
    jscheduler::JStageDirector& _director;
};

} // namespace sockets::jinet
