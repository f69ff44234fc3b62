#include "tests/support/sockets/LoopbackStagePlan.h"

#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Connect/JDirectConnectorStage.h"
#include "sockets/JInet/Interface/JTcpSocketCreator.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jscheduler::test {

LoopbackStagePlan::LoopbackStagePlan()
    : manager(std::make_shared<jinet::JSocketConnectManager>(std::make_shared<jinet::JTcpSocketCreator>(false, nullptr))),
      loop(u"StagePlan")
{
    director.setListener(&outcome);
}

void LoopbackStagePlan::start(uint16 port, std::vector<std::shared_ptr<jinet::JConnectorStageBase>> stages)
{
    auto address = std::make_shared<jinet::JAddress>(nullptr, QvString(), ipv4Of(127, 0, 0, 1), Ipv6Address{});
    auto connect = std::make_shared<jinet::JDirectConnectorStage>(false, false, true);
    connect->setTarget(address, port);
    // Inserted at the front, so connecting is the first stage the director gets.
    stages.insert(stages.begin(), connect);
    for (const auto& stage : stages) {
        stage->setConnectManager(manager);
        director.addStage(stage);
    }
    // The reference capture holds because runOnLoop returns only after the lambda ran or could not
    // be queued.
    loop.runOnLoop([&](IScheduler& scheduler) { director.start(scheduler, 60000); });
}

} // namespace sockets::jscheduler::test
