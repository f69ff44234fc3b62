#include "tests/support/sockets/ConnectStageRun.h"

#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Auth/IAuthFactory.h"
#include "sockets/JInet/Connect/JHttpProxyConnectorStageOrlo.h"
#include "tests/support/sockets/LoopbackStagePlan.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet::test {

ConnectStageOutcome runConnectStage(std::uint16_t proxyPort, std::shared_ptr<IAuthFactory> authenticator)
{
    auto stage = std::make_shared<JHttpProxyConnectorStageOrlo>();
    stage->setTarget(std::make_shared<JAddress>(nullptr, QvString(u"gw.test"), jscheduler::test::ipv4Of(127, 0, 0, 5),
                                                jscheduler::Ipv6Address{}),
                     8443);
    stage->setAddressOptions(true, false);
    stage->setAuthenticator(std::move(authenticator));
    jscheduler::test::LoopbackStagePlan plan;
    plan.start(proxyPort, {stage});
    ConnectStageOutcome outcome;
    // The failure text is read only after the wait returns, so it belongs to the finished run.
    outcome.outcome = plan.outcome.waitForOutcome();
    outcome.failureText = plan.outcome.failureText();
    return outcome;
}

} // namespace sockets::jinet::test
