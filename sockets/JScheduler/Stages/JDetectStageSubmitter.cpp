/*
 * Wraps each submitted stage in a detect interceptor that carries the stage's description and the
 * submitter's target, so the director holds the interceptor rather than the stage itself.
 */
#include "sockets/JScheduler/Stages/JDetectStageSubmitter.h"

#include "sockets/JScheduler/Stages/JDetectStageInterceptor.h"

namespace sockets::jinet {

JDetectStageSubmitter::JDetectStageSubmitter(const QvChar* target, jscheduler::JStageDirector& director)
    : _target(target != nullptr ? target : u""), _director(director)
{
}

void JDetectStageSubmitter::submit(std::shared_ptr<jscheduler::IStage> stage, const QvChar* description)
{
    auto interceptor =
        std::make_shared<JDetectStageInterceptor>(QvString(description != nullptr ? description : u""), _target);
    // setInner makes the interceptor the stage's host, so the stage's reports reach the director
    // through the logging.
    interceptor->setInner(std::move(stage));
    _director.addStage(std::move(interceptor));
}

} // namespace sockets::jinet
