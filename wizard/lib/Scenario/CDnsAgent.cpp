/*
 * Implements the DNS agent. The host-based create wraps WizNetTest::startDnsTest in a StartTest
 * function. _startTest passes the host name and the agent itself as the task listener. Whatever
 * the result, handleFinished gives back kUnits through _finish.
 */
#include "wizard/lib/Scenario/CDnsAgent.h"

#include "wizard/lib/Impl/WizNetTest.h"

std::shared_ptr<CDnsAgent> CDnsAgent::create(std::shared_ptr<WizNetTest> host, QvString hostName)
{
    return create(
        [host = std::move(host)](const QvString& name, const std::shared_ptr<IWizTaskListener>& listener) {
            return host->startDnsTest(name, listener);
        },
        std::move(hostName));
}

std::shared_ptr<CDnsAgent> CDnsAgent::create(StartTest startTest, QvString hostName)
{
    return std::make_shared<CDnsAgent>(std::move(startTest), std::move(hostName));
}

CDnsAgent::CDnsAgent(StartTest startTest, QvString hostName)
    : CAgentBase(kPriority, u"CDnsAgent::_lock"), _startTestOnHost(std::move(startTest)), _hostName(std::move(hostName))
{
}

QvResult CDnsAgent::_startTest()
{
    // The aliasing shared_ptr shares the agent's ownership while pointing at its listener base, so
    // the host's hold on the listener keeps the agent alive.
    return _startTestOnHost(_hostName, std::shared_ptr<IWizTaskListener>(shared_from_this(), this));
}

QvResult CDnsAgent::handleFinished(const QvResult&)
{
    return _finish(kUnits);
}
