/*
 * Downloads address ranges over a connection spec and passes them to a range sink. One create
 * wraps a WizRpc host's startIpRangeDownload in a StartTest callable, and the other takes any
 * callable. setSpec stores the spec and wakes the base class, whose _inputComplete reports ready
 * only once a spec is set. _startTest then calls the callable with the gateway's fields, the spec
 * and this agent as listener. Received ranges go to the sink, and the end calls _finish with
 * kUnits.
 */
#include "wizard/lib/Scenario/CQvRpcIpRangeDownloadAgent.h"

#include "runtime/Shared/Threads/QvMutexLock.h"
#include "wizard/lib/Impl/WizRpc.h"

std::shared_ptr<CQvRpcIpRangeDownloadAgent> CQvRpcIpRangeDownloadAgent::create(std::shared_ptr<WizRpc> host,
                                                                               AgentGateway gateway,
                                                                               std::shared_ptr<IRangeSink> rangeSink)
{
    // The lambda captures the host by shared pointer, so the WizRpc lives as long as the agent's
    // callable does.
    return create(
        [host = std::move(host)](uint32 budgetMs, const QvString& serverType, const QvString& ipv4Address,
                                 const QvString& dnsName, const std::vector<uint32>& ports,
                                 const std::shared_ptr<WizConnectionSpecView>& spec,
                                 const std::shared_ptr<IWizRangeTaskListener>& listener) {
            return host->startIpRangeDownload(budgetMs, serverType, ipv4Address, dnsName, ports, spec, listener);
        },
        std::move(gateway), std::move(rangeSink));
}

std::shared_ptr<CQvRpcIpRangeDownloadAgent> CQvRpcIpRangeDownloadAgent::create(StartTest startTest,
                                                                               AgentGateway gateway,
                                                                               std::shared_ptr<IRangeSink> rangeSink)
{
    return std::make_shared<CQvRpcIpRangeDownloadAgent>(std::move(startTest), std::move(gateway), std::move(rangeSink));
}

CQvRpcIpRangeDownloadAgent::CQvRpcIpRangeDownloadAgent(StartTest startTest, AgentGateway gateway,
                                                       std::shared_ptr<IRangeSink> rangeSink)
    : CAgentBase(kPriority, u"CQvRpcIpRangeDownloadAgent::_lock"),
      _startTestOnHost(std::move(startTest)),
      _gateway(std::move(gateway)),
      _rangeSink(std::move(rangeSink))
{
}

void CQvRpcIpRangeDownloadAgent::setSpec(const std::shared_ptr<WizConnectionSpecView>& spec)
{
    {
        // _spec is written under _lock, as its field comment requires; the lock is released before
        // _wake runs.
        QvMutexLock lock(_lock);
        _spec = spec;
    }
    _wake();
}

QvResult CQvRpcIpRangeDownloadAgent::_startTest()
{
    // The listener aliases shared_from_this(): it shares ownership of the whole agent but points
    // at the IWizRangeTaskListener base, so the agent stays alive while the host holds the
    // listener.
    return _startTestOnHost(_gateway.budgetMs, _gateway.serverType, _gateway.ipv4Address, _gateway.dnsName,
                            _gateway.ports, _spec, std::shared_ptr<IWizRangeTaskListener>(shared_from_this(), this));
}

QvResult CQvRpcIpRangeDownloadAgent::rangesReceived(const std::vector<WizAddressRange>& ranges)
{
    // A null sink is allowed: the ranges are then dropped and the call still answers eNoError.
    if (_rangeSink) _rangeSink->setRanges(ranges);
    return QvResult(QvError::eNoError);
}

QvResult CQvRpcIpRangeDownloadAgent::handleFinished(const QvResult&)
{
    // The result is ignored, so a failed download ends the same way as a successful one, with
    // kUnits.
    return _finish(kUnits);
}
