/*
 * execute creates up to two UDP runners in the test's session and starts one by IPv4 address and
 * one by name over IPv6; both report to one shared RunnerListener. _activeRunners counts the
 * runners still pending. Each outcome decrements it, and _checkCompletion writes the result, sets
 * the summary and finishes once the count is no longer above zero. One success makes the test
 * pass, and failures are merged into _result. onCancel drops the listener and cancels the runners,
 * and the listener ignores outcomes for a cancelled test.
 */
#include "wizard/lib/Impl/WizUdpTest.h"

#include "sockets/JInet/Assembly/JInetInterface.h"
#include "sockets/JInet/Sniff/ITestUdpRunner.h"
#include "sockets/JScheduler/Stages/IStageDirectorListener.h"
#include "wizard/lib/Impl/WizResultCause.h"
#include "wizard/lib/Report/WizReportChannel.h"
#include "wizard/lib/Report/WizReportSummary.h"

using sockets::jinet::ITestUdpRunner;
using sockets::jinet::JInetInterface;

namespace {

// The channel index that every line of this test is written to.
constexpr uint32 kRegularIndex = 1;

// Hands a runner's outcome to the test while the test is not cancelled.
class RunnerListener final : public sockets::jscheduler::IStageDirectorListener
{
public:
    explicit RunnerListener(std::weak_ptr<WizUdpTest> test) : _test(std::move(test)) {}

    void onSuccess() override
    {
        if (const auto test = _live()) test->udpSucceeded();
    }
    void onFailed(const QvResult& result) override
    {
        if (const auto test = _live()) test->udpFailed(result);
    }
    void onCancelled() override {}
    void onTimeout() override
    {
        if (const auto test = _live())
            test->udpFailed(QvResult::makeError(QvError::eTimeout, u"UDP connect timed out", QV_LOCATION));
    }

private:
    std::shared_ptr<WizUdpTest> _live() const
    {
        std::shared_ptr<WizUdpTest> test = _test.lock();
        // An empty result when the test is gone or cancelled, so a late outcome never finishes a
        // cancelled test.
        return test && !test->isCancelled() ? test : nullptr;
    }

    const std::weak_ptr<WizUdpTest> _test;
};

} // namespace

WizUdpTest::WizUdpTest(std::shared_ptr<IWizTaskHost> host) : WizTask(std::move(host), kLevelUdp, kTimeoutMs) {}

void WizUdpTest::setServer(const QvString& serverType, const QvString& ipv4Address, const QvString& dnsName,
                           const std::vector<uint32>& ports)
{
    _displayName = serverType + u", UDP";
    _ipv4Address = ipv4Address;
    _dnsName = dnsName;
    _ports.clear();
    for (const uint32 port : ports)
        if (port <= 0xFFFF) _ports.push_back(static_cast<uint16>(port));
}

QvResult WizUdpTest::execute(sockets::jscheduler::IScheduler& scheduler)
{
    keepScheduler(scheduler);
    // A test cancelled before it runs returns at once, writes nothing and never finishes.
    if (isCancelled()) return QvResult(QvError::eNoError);
    QvString header;
    // The limit allows the name plus 32 characters for the bracketed text around it.
    header.formatLimited(static_cast<int32>(_displayName.getLength()) + 32, u"[TESTING UDP TO: %s]",
                         _displayName.getText());
    channel()->write(header, kRegularIndex, false);
    channel()->write(QvString(), kRegularIndex, false);
    // These are reset on each run, so nothing from an earlier execute carries over.
    _activeRunners = 0;
    _success = false;
    _result = QvResult(QvError::eNoError);
    // The listener holds the test weakly, so the runners do not keep the test alive.
    _runnerListener = std::make_shared<RunnerListener>(std::static_pointer_cast<WizUdpTest>(shared_from_this()));

    int32 created = QvError::eNoError;
    for (std::shared_ptr<ITestUdpRunner>& runner : _runners) {
        // Only the last creation code is kept, and it is reported only when no runner was made.
        created = JInetInterface::createTestUdpRunner(getSessionId(), runner);
        if (runner) ++_activeRunners;
    }
    // With no runner, udpFailed's decrement takes the count to -1. _checkCompletion only needs it
    // not above zero, so the test still ends.
    if (_activeRunners == 0) {
        udpFailed(QvResult::propagate(QvResult(created), u"Failed to start the UDP test", QV_LOCATION));
        return QvResult(QvError::eNoError);
    }

    // modes[index] pairs with _runners[index]: runner 0 goes by IPv4 address and runner 1 by name
    // over IPv6.
    const int32 modes[] = {ITestUdpRunner::kByIpv4Address, ITestUdpRunner::kByNameOverIpv6};
    QvResult startFailure(QvError::eNoError);
    for (std::size_t index = 0; index < _runners.size(); ++index) {
        if (!_runners[index]) continue;
        QvResult started;
        _runners[index]->run(started, scheduler, timeoutMs(), _ipv4Address, _dnsName, _ports, modes[index],
                             _runnerListener);
        if (started.succeeded()) continue;
        // A runner that refused to start is dropped and no longer counted. Its error joins
        // startFailure, with the first error heading the chain.
        _runners[index].reset();
        --_activeRunners;
        if (startFailure.succeeded())
            startFailure = started;
        else
            appendCause(startFailure, started, QV_LOCATION);
    }
    if (_activeRunners == 0) {
        // Counted again: udpFailed ends the test once the count is back at zero.
        ++_activeRunners;
        // Both starts failing, for example: the count goes from 2 to 0, is raised to 1 here, and
        // udpFailed brings it back to 0 and finishes the test.
        udpFailed(QvResult::propagate(startFailure, u"Failed to start the UDP test", QV_LOCATION));
    }
    return QvResult(QvError::eNoError);
}

void WizUdpTest::udpSucceeded()
{
    // The other runner may still be pending. _success stays true whatever that runner reports
    // later.
    --_activeRunners;
    _success = true;
    _checkCompletion();
}

void WizUdpTest::udpFailed(const QvResult& result)
{
    --_activeRunners;
    // The first failure becomes _result, and later ones are appended to it as causes.
    if (_result.failed())
        appendCause(_result, result, QV_LOCATION);
    else
        _result = QvResult::errorReturned(result, QV_LOCATION);
    _checkCompletion();
}

void WizUdpTest::_checkCompletion()
{
    if (_activeRunners > 0) return;
    // A new channel of the task's level, whose lines follow those of the channels of that level
    // made before, so the result comes after the header. It is detached once the task is
    // cancelled.
    const std::shared_ptr<WizReportChannel> outcome = createChannel();
    outcome->write(QvString(_success ? u"Test result: UDP succeeded" : u"Test result: UDP FAILED"), kRegularIndex,
                   false);
    outcome->write(QvString(), kRegularIndex, false);
    summary()->setUdpResult(QvString(_success ? u"UDP succeeded" : u"UDP FAILED"));
    // A success finishes with eNoError even when the other runner failed.
    finish(_success ? QvResult(QvError::eNoError) : _result);
}

void WizUdpTest::onCancel()
{
    // Outcomes that still arrive after this are ignored by the listener's cancelled check.
    _runnerListener.reset();
    for (std::shared_ptr<ITestUdpRunner>& runner : _runners) {
        if (runner) runner->cancel();
    }
}
