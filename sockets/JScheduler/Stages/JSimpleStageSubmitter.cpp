/*
 * Passes stages on as they are and ignores the description, so their reports reach the director
 * directly.
 */
#include "sockets/JScheduler/Stages/JSimpleStageSubmitter.h"

namespace sockets::jinet {

void JSimpleStageSubmitter::submit(std::shared_ptr<jscheduler::IStage> stage, const QvChar*)
{
    _director.addStage(std::move(stage));
}

} // namespace sockets::jinet
