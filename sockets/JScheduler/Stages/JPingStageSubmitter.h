#pragma once
// Wraps every stage in a ping interceptor that tells the listener how long the
// stage took, and adds the interceptor to the director.

#include <memory>

#include "sockets/JInet/Connect/IPingTimeListener.h"
#include "sockets/JScheduler/ISchedulerClock.h"
#include "sockets/JScheduler/Stages/IStageSubmitter.h"
#include "sockets/JScheduler/Stages/JStageDirector.h"

namespace sockets::jinet {

class JPingStageSubmitter final : public IStageSubmitter
{
public:
    // Director and listener outlive the run; the clock is the interceptors'
    // (null: the system clock).
    JPingStageSubmitter(jscheduler::JStageDirector& director, IPingTimeListener* listener,
                        std::shared_ptr<jscheduler::ISchedulerClock> clock = nullptr);
    JPingStageSubmitter(const JPingStageSubmitter&) = delete;
    JPingStageSubmitter& operator=(const JPingStageSubmitter&) = delete;

    void submit(std::shared_ptr<jscheduler::IStage> stage, const QvChar* description) override;

private:
    jscheduler::JStageDirector& _director;
    IPingTimeListener* _listener;
    std::shared_ptr<jscheduler::ISchedulerClock> _clock;
};

} // namespace sockets::jinet
