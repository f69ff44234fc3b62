/*
 * Builds a WizOrloCdaTask under the budget on the locked task host, prepares it and applies the
 * settings, then sets the server and the listener and submits it. Any failed step returns at once
 * with this location appended, so a task that fails prepare or settings is never submitted.
 */
#include "wizard/lib/Impl/WizOrlo.h"

#include "wizard/lib/Impl/WizCdaTask.h"

QvResult WizOrlo::startCda(uint32 budgetMs, const QvString& serverType, const QvString& ipv4Address,
                           const QvString& dnsName, const std::vector<uint32>& ports,
                           const IWizCdaSettingsReader& settings, const std::shared_ptr<IWizCdaTaskListener>& listener)
{
    std::shared_ptr<IWizTaskHost> host;
    QvResult result = lockTaskHost(host);
    if (result.failed()) return appendedAt(result, QV_LOCATION);
    const auto task = std::make_shared<WizOrloCdaTask>(host, budgetMs);
    result = task->prepare();
    if (result.succeeded()) result = task->applySettings(settings);
    if (result.failed()) return appendedAt(result, QV_LOCATION);
    task->setServer(serverType, ipv4Address, dnsName, ports);
    task->setCdaListener(listener);
    result = submitAndSchedule(*host, task, false);
    return result.failed() ? appendedAt(result, QV_LOCATION) : result;
}
