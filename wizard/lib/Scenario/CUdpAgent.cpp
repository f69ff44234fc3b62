/*
 * Runs the UDP test as soon as the manager starts the agent, without using the semaphore. start
 * stores the owner weakly, reports agentStarted, and starts the test with this agent as listener.
 * agentFinished is reported either right away when the start fails, or later from handleFinished.
 */
#include "wizard/lib/Scenario/CUdpAgent.h"

#include "runtime/Shared/Threads/QvMutexLock.h"
#include "wizard/lib/Impl/WizUdp.h"

std::shared_ptr<CUdpAgent> CUdpAgent::create(std::shared_ptr<WizUdp> host, Server server)
{
    return create(
        [host = std::move(host)](const QvString& serverType, const QvString& ipv4Address, const QvString& dnsName,
                                 const std::vector<uint32>& ports, const std::shared_ptr<IWizTaskListener>& listener) {
            return host->startUdpTest(serverType, ipv4Address, dnsName, ports, listener);
        },
        std::move(server));
}

std::shared_ptr<CUdpAgent> CUdpAgent::create(StartTest startTest, Server server)
{
    return std::make_shared<CUdpAgent>(std::move(startTest), std::move(server));
}

CUdpAgent::CUdpAgent(StartTest startTest, Server server)
    : _startTestOnHost(std::move(startTest)), _server(std::move(server))
{
}

void CUdpAgent::start(const std::shared_ptr<IAgentOwner>& owner, const std::shared_ptr<CResourceSemaphore>&)
{
    {
        QvMutexLock lock(_lock);
        _owner = owner;
    }
    // The start is reported before the test begins, so the owner has counted it before any end can
    // arrive.
    if (owner) owner->agentStarted(*this);
    const QvResult started = _startTestOnHost(_server.serverType, _server.ipv4Address, _server.dnsName,
                                              _server.ports,
                                              std::shared_ptr<IWizTaskListener>(shared_from_this(), this));
    // A refused start is reported as finished at once, so the owner's started and finished counts
    // stay matched.
    if (started.failed() && owner) owner->agentFinished(*this);
}

QvResult CUdpAgent::handleFinished(const QvResult&)
{
    std::shared_ptr<IAgentOwner> owner;
    {
        QvMutexLock lock(_lock);
        // The owner is copied under _lock, and agentFinished is called after the lock is released.
        owner = _owner.lock();
    }
    if (owner) owner->agentFinished(*this);
    return QvResult(QvError::eNoError);
}
