#pragma once
// A connection plan against a peer on 127.0.0.1: "TCP connect" to the peer's port
// followed by the test's stages, all on one socket connect manager, run by a stage
// director on a scheduler loop of its own.

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Connect/JSocketConnectManager.h"
#include "sockets/JScheduler/Stages/JConnectorStageBase.h"
#include "sockets/JScheduler/Stages/JStageDirector.h"
#include "tests/support/sockets/PlanOutcome.h"
#include "tests/support/sockets/SchedulerLoopThread.h"

namespace sockets::jscheduler::test {

class LoopbackStagePlan
{
public:
    LoopbackStagePlan();
    LoopbackStagePlan(const LoopbackStagePlan&) = delete;
    LoopbackStagePlan& operator=(const LoopbackStagePlan&) = delete;

    // Starts the plan on the loop; the outcome comes later.
    void start(uint16 port, std::vector<std::shared_ptr<jinet::JConnectorStageBase>> stages);

    std::shared_ptr<jinet::JSocketConnectManager> manager;
    PlanOutcome outcome;
    JStageDirector director;
    // Last: stopped first, so nothing runs on it while the rest goes.
    SchedulerLoopThread loop;
};

} // namespace sockets::jscheduler::test
