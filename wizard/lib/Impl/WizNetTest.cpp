/*
 * Creates a DNS test task for the host name on the locked task host, attaches the listener and
 * submits it; a failed lock or submit returns with this location appended.
 */
#include "wizard/lib/Impl/WizNetTest.h"

#include "wizard/lib/Impl/WizNetTestTask.h"

QvResult WizNetTest::startDnsTest(const QvString& hostName, const std::shared_ptr<IWizTaskListener>& listener)
{
    std::shared_ptr<IWizTaskHost> host;
    QvResult result = lockTaskHost(host);
    if (result.failed()) return appendedAt(result, QV_LOCATION);
    const auto task = std::make_shared<WizNetTestTask>(host, hostName);
    task->setListener(listener);
    result = submitAndSchedule(*host, task, false);
    return result.failed() ? appendedAt(result, QV_LOCATION) : result;
}
