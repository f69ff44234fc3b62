/*
 * Starts the UDP test: it gets the host, makes the test with a session of its own, sets the
 * listener and the server, and submits the test for the Wizard thread.
 */
#include "wizard/lib/Impl/WizUdp.h"

#include "wizard/lib/Impl/WizUdpTest.h"

QvResult WizUdp::startUdpTest(const QvString& serverType, const QvString& ipv4Address, const QvString& dnsName,
                              const std::vector<uint32>& ports, const std::shared_ptr<IWizTaskListener>& listener)
{
    std::shared_ptr<IWizTaskHost> host;
    QvResult result = lockTaskHost(host);
    if (result.failed()) return appendedAt(result, QV_LOCATION);
    const auto test = std::make_shared<WizUdpTest>(host);
    // A null spec gives a session without the explicit-spec gateway installer. On failure the test
    // is never submitted.
    result = test->createTaskSession(nullptr);
    if (result.failed()) return appendedAt(result, QV_LOCATION);
    test->setListener(listener);
    test->setServer(serverType, ipv4Address, dnsName, ports);
    result = submitAndSchedule(*host, test, true);
    return result.failed() ? appendedAt(result, QV_LOCATION) : result;
}
