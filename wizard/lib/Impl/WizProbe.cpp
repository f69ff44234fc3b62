/*
 * Builds a WizProbeTest on the locked task host with the targets, ports and listener, then creates
 * its session from a new ConnectionSpec built from the spec's, or with none when spec is null. The
 * session is created before submitting, so a session failure returns, with its location appended,
 * without scheduling the test.
 */
#include "wizard/lib/Impl/WizProbe.h"

#include "wizard/lib/Impl/WizConnectionSpecView.h"
#include "wizard/lib/Impl/WizProbeTest.h"

QvResult WizProbe::startProbeTest(uint32 budgetMs, const std::vector<WizProbeTarget>& targets,
                                  const std::vector<uint32>& ports, const std::shared_ptr<WizConnectionSpecView>& spec,
                                  const std::shared_ptr<IWizTaskListener>& listener)
{
    std::shared_ptr<IWizTaskHost> host;
    QvResult result = lockTaskHost(host);
    if (result.failed()) return appendedAt(result, QV_LOCATION);
    const auto test = std::make_shared<WizProbeTest>(host, budgetMs);
    test->setTargets(targets, ports);
    test->setListener(listener);
    result = test->createTaskSession(spec ? std::make_shared<sockets::jinet::ConnectionSpec>(spec->getSpec()) : nullptr);
    if (result.failed()) return appendedAt(result, QV_LOCATION);
    result = submitAndSchedule(*host, test, true);
    return result.failed() ? appendedAt(result, QV_LOCATION) : result;
}
