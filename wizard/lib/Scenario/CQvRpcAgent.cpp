/*
 * Connects the secure communications test to a host's startSecureCommTest. setSpec supplies the
 * spec and asks for a pass, _startTest runs with that spec, and handleFinished submits the spec to
 * the output collector when the test passed.
 */
#include "wizard/lib/Scenario/CQvRpcAgent.h"

#include "runtime/Shared/Threads/QvMutexLock.h"
#include "wizard/lib/Impl/WizRpc.h"

std::shared_ptr<CQvRpcAgent> CQvRpcAgent::create(std::shared_ptr<WizRpc> host, AgentGateway gateway)
{
    return create(
        [host = std::move(host)](uint32 budgetMs, const QvString& serverType, const QvString& ipv4Address,
                                 const QvString& dnsName, const std::vector<uint32>& ports,
                                 const std::shared_ptr<WizConnectionSpecView>& spec,
                                 const std::shared_ptr<IWizTaskListener>& listener) {
            return host->startSecureCommTest(budgetMs, serverType, ipv4Address, dnsName, ports, spec, listener);
        },
        std::move(gateway));
}

std::shared_ptr<CQvRpcAgent> CQvRpcAgent::create(StartTest startTest, AgentGateway gateway)
{
    return std::make_shared<CQvRpcAgent>(std::move(startTest), std::move(gateway));
}

CQvRpcAgent::CQvRpcAgent(StartTest startTest, AgentGateway gateway)
    : CAgentBase(kPriority, u"CQvRpcAgent::_lock"), _startTestOnHost(std::move(startTest)), _gateway(std::move(gateway))
{
}

void CQvRpcAgent::setOutputCollector(std::shared_ptr<COrloConnectionSpecCollector> collector)
{
    QvMutexLock lock(_lock);
    // With no output collector, a passing spec goes nowhere, and the range agents that listen on
    // verified never receive one.
    _output = std::move(collector);
}

void CQvRpcAgent::setSpec(const std::shared_ptr<WizConnectionSpecView>& spec)
{
    {
        QvMutexLock lock(_lock);
        _spec = spec;
    }
    // Called after the lock is released, since whatever _wake triggers may call _inputComplete,
    // which reads _spec.
    _wake();
}

QvResult CQvRpcAgent::_startTest()
{
    return _startTestOnHost(_gateway.budgetMs, _gateway.serverType, _gateway.ipv4Address, _gateway.dnsName,
                            _gateway.ports, _spec, std::shared_ptr<IWizTaskListener>(shared_from_this(), this));
}

QvResult CQvRpcAgent::handleFinished(const QvResult& result)
{
    std::shared_ptr<COrloConnectionSpecCollector> output;
    std::shared_ptr<WizConnectionSpecView> spec;
    {
        QvMutexLock lock(_lock);
        output = _output;
        spec = _spec;
    }
    // Only a spec that passed goes on to the address-range agents.
    if (result.succeeded() && output) output->submitSpec(spec);
    // Finishes with its single unit whatever the result.
    return _finish(kUnits);
}
