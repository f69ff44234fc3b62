#pragma once
// Wraps every stage in a detect interceptor that logs the step with its
// description and the submitter's target text, and adds it to the director.

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JScheduler/Stages/IStageSubmitter.h"
#include "sockets/JScheduler/Stages/JStageDirector.h"

namespace sockets::jinet {

class JDetectStageSubmitter final : public IStageSubmitter
{
public:
    // A null target is empty; the director outlives the submitter.
    JDetectStageSubmitter(const QvChar* target, jscheduler::JStageDirector& director);
    JDetectStageSubmitter(const JDetectStageSubmitter&) = delete;
    JDetectStageSubmitter& operator=(const JDetectStageSubmitter&) = delete;

    // A null description is empty: the interceptor then logs nothing.
    void submit(std::shared_ptr<jscheduler::IStage> stage, const QvChar* description) override;

private:
    QvString _target;
    jscheduler::JStageDirector& _director;
};

} // namespace sockets::jinet
