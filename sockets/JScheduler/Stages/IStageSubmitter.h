#pragma once
// Decides how a stage of a connection plan reaches the stage director: as it is,
// or wrapped in an interceptor. The description (may be null) names the step for
// interceptors that log it.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JScheduler/Stages/IStage.h"

namespace sockets::jinet {

class IStageSubmitter
{
public:
    virtual ~IStageSubmitter() = default;
    virtual void submit(std::shared_ptr<jscheduler::IStage> stage, const QvChar* description) = 0;
};

} // namespace sockets::jinet
