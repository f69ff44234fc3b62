/*
 * Connects connection detection to a host's startCda, either through a host-backed start function
 * or through one the caller supplies. _startTest passes the agent's own gateway and settings along
 * with itself as the listener, and specFound forwards each spec found to the collector set by
 * setSpecCollector.
 */
#include "wizard/lib/Scenario/COrloCdaAgent.h"

#include "runtime/Shared/Threads/QvMutexLock.h"
#include "wizard/lib/Impl/WizOrlo.h"
#include "wizard/lib/Scenario/COrloConnectionSpecCollector.h"

std::shared_ptr<COrloCdaAgent> COrloCdaAgent::create(std::shared_ptr<WizOrlo> host, AgentGateway gateway,
                                                     std::shared_ptr<IWizCdaSettingsReader> settings)
{
    // The lambda holds a shared reference to the host, so the host lives as long as the agent's
    // start function.
    return create(
        [host = std::move(host)](uint32 budgetMs, const QvString& serverType, const QvString& ipv4Address,
                                 const QvString& dnsName, const std::vector<uint32>& ports,
                                 const IWizCdaSettingsReader& cdaSettings,
                                 const std::shared_ptr<IWizCdaTaskListener>& listener) {
            return host->startCda(budgetMs, serverType, ipv4Address, dnsName, ports, cdaSettings, listener);
        },
        std::move(gateway), std::move(settings));
}

std::shared_ptr<COrloCdaAgent> COrloCdaAgent::create(StartTest startTest, AgentGateway gateway,
                                                     std::shared_ptr<IWizCdaSettingsReader> settings)
{
    // Built by make_shared, because _startTest needs shared_from_this and that works only on an
    // object a shared_ptr owns.
    return std::make_shared<COrloCdaAgent>(std::move(startTest), std::move(gateway), std::move(settings));
}

COrloCdaAgent::COrloCdaAgent(StartTest startTest, AgentGateway gateway, std::shared_ptr<IWizCdaSettingsReader> settings)
    : CAgentBase(kPriority, u"COrloCdaAgent::_lock"),
      _startTestOnHost(std::move(startTest)),
      _gateway(std::move(gateway)),
      _settings(std::move(settings))
{
}

void COrloCdaAgent::setSpecCollector(std::shared_ptr<COrloConnectionSpecCollector> collector)
{
    QvMutexLock lock(_lock);
    _collector = std::move(collector);
}

QvResult COrloCdaAgent::_startTest()
{
    return _startTestOnHost(_gateway.budgetMs, _gateway.serverType, _gateway.ipv4Address, _gateway.dnsName,
                            _gateway.ports, *_settings,
                            std::shared_ptr<IWizCdaTaskListener>(shared_from_this(), this));
}

QvResult COrloCdaAgent::specFound(const std::shared_ptr<WizConnectionSpecView>& spec)
{
    std::shared_ptr<COrloConnectionSpecCollector> collector;
    {
        QvMutexLock lock(_lock);
        // The collector is copied under the lock and called after it is released, so the
        // collector's listeners never run under this agent's lock.
        collector = _collector;
    }
    if (collector) collector->submitSpec(spec);
    return QvResult(QvError::eNoError);
}

QvResult COrloCdaAgent::handleFinished(const QvResult&)
{
    // The result is ignored: detection always finishes with its full kUnits, whether it passed or
    // failed.
    return _finish(kUnits);
}
