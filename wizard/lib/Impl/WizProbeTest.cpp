/*
 * Runs the IP-range test: setTargets turns the probe targets into records keyed by host-order
 * address, execute queues one ProbeRun per record on a parallel director, and each run's outcome
 * returns through probeResult into its record. The session's socket trace source calls connecting,
 * which opens the label and trace channels for the target being connected. When the director
 * finishes or its budget runs out, _complete cancels what still runs, writes the failures and the
 * totals, and finishes the task once. Runs and listeners hold weak pointers, so reports that
 * arrive after the test is released are ignored.
 */
#include "wizard/lib/Impl/WizProbeTest.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Assembly/JInetInterface.h"
#include "sockets/JInet/Connect/ISimpleSocketProvider.h"
#include "sockets/JInet/Connect/ISocketConnectListener.h"
#include "sockets/JInet/Connect/ISocketConnector.h"
#include "sockets/JScheduler/JDnsUtil.h"
#include "sockets/JScheduler/JParallelTaskBase.h"
#include "sockets/JScheduler/JSocket.h"
#include "sockets/JScheduler/JSocketAddress.h"
#include "wizard/lib/Impl/WizSocketTrace.h"
#include "wizard/lib/Report/WizReportChannel.h"
#include "wizard/lib/Report/WizReportSummary.h"

using sockets::jscheduler::Ipv4Address;
using sockets::jscheduler::JDnsUtil;

namespace {

constexpr uint32 kRegularIndex = 1;

uint32 hostOrder(Ipv4Address address)
{
    const auto* bytes = reinterpret_cast<const uint8*>(&address);
    return (uint32(bytes[0]) << 24) | (uint32(bytes[1]) << 16) | (uint32(bytes[2]) << 8) | bytes[3];
}

// One target's connect: a probe socket provider's connect whose socket is closed at once.
class ProbeRun final : public sockets::jscheduler::JParallelTaskBase, public std::enable_shared_from_this<ProbeRun>
{
public:
    ProbeRun(std::weak_ptr<WizProbeTest> test, Ipv4Address address, int32 sessionId, std::vector<uint16> ports,
             uint32 budgetMs)
        : _test(std::move(test)), _address(address), _sessionId(sessionId), _ports(std::move(ports)),
          _budgetMs(budgetMs)
    {
    }

    void start(sockets::jscheduler::IScheduler& scheduler) override
    {
        std::shared_ptr<sockets::jinet::ISocketProvider> provider;
        const int32 created = sockets::jinet::JInetInterface::createProbeSocketProvider(
            _sessionId, JDnsUtil::ipv4ToString(_address), QvString(), _ports, provider);
        // Failing to create the provider ends the run at once with the error, before any connect.
        if (qvFailed(created)) return end(QvResult::propagate(QvResult(created), u"Impl/ProbeRunner", QV_LOCATION));
        const auto simple = std::dynamic_pointer_cast<sockets::jinet::ISimpleSocketProvider>(provider);
        if (!simple) return end(QvResult::makeError(QvError::eUnexpected, u"Not a probe provider", QV_LOCATION));
        // When the director reports no time left (zero or less), the run's whole budget is used
        // instead; e.g. 3200 ms left gives 3200, and 0 gives _budgetMs.
        const int32 remaining = getRemainingMs();
        const int32 started = simple->connectAsync(scheduler, remaining > 0 ? uint32(remaining) : _budgetMs,
                                                   std::make_shared<Listener>(weak_from_this()), _connector);
        // A refused start ends the run here; after a successful start, the Listener ends it.
        if (qvFailed(started)) end(QvResult::errorReturned(started, QV_LOCATION));
    }

    void cancel() override
    {
        // Marking the run ended means a later connected or failed report neither reaches the test
        // nor calls finish.
        _ended = true;
        if (_connector) _connector->cancel();
    }

    // Reports the outcome once, then leaves the director (last: it may release this).
    void end(const QvResult& result)
    {
        // Only the first of connected, failed or cancel counts.
        if (_ended) return;
        _ended = true;
        if (const auto test = _test.lock()) test->probeResult(_address, result);
        finish();
    }

private:
    class Listener final : public sockets::jinet::ISocketConnectListener
    {
    public:
        explicit Listener(std::weak_ptr<ProbeRun> run) : _run(std::move(run)) {}
        void connected(const std::shared_ptr<sockets::jscheduler::JSocket>& socket, int32) override
        {
            // Only reaching the target matters, so the socket is closed at once.
            if (socket) socket->close();
            if (const auto run = _run.lock()) run->end(QvResult(QvError::eNoError));
        }
        void failed(int32 code) override
        {
            if (const auto run = _run.lock())
                run->end(QvResult::makeError(code, u"Probe connect failed", QV_LOCATION));
        }

    private:
        const std::weak_ptr<ProbeRun> _run;
    };

    const std::weak_ptr<WizProbeTest> _test;
    const Ipv4Address _address;
    const int32 _sessionId;
    const std::vector<uint16> _ports;
    const uint32 _budgetMs;
    std::shared_ptr<sockets::jinet::ISocketConnector> _connector;
    bool _ended = false;
};

} // namespace

WizProbeTest::WizProbeTest(std::shared_ptr<IWizTaskHost> host, uint32 budgetMs)
    : WizTask(std::move(host), kLevelProbe, budgetMs)
{
    // At most kMaxRunningProbes (9) runs are active at once; the test receives the director's
    // finish and timeout.
    _director.setLimit(kMaxRunningProbes);
    _director.setListener(this);
}

WizProbeTest::~WizProbeTest()
{
    // The director was stopped on the scheduler thread (completion or cancel).
    _director.setListener(nullptr);
}

void WizProbeTest::setTargets(const std::vector<WizProbeTarget>& targets, const std::vector<uint32>& ports)
{
    _ports.clear();
    for (const uint32 port : ports)
        if (port <= 0xFFFF) _ports.push_back(static_cast<uint16>(port));
    for (const WizProbeTarget& target : targets) {
        Ipv4Address address = 0;
        if (JDnsUtil::parseIpv4Address(target.address, address).failed()) {
            QvDebug::logMessage(3, u"WizProbeTest::setTargets", nullptr, u"Invalid target address: %s",
                                target.address.getText());
            continue;
        }
        TargetRecord record;
        record.label = u"Probe to: " + target.name + u"(" + target.address + u") [" + target.comment + u"]";
        // The address is stored in the form ipv4ToString produces, and execute parses it back from
        // this text.
        record.addressText = JDnsUtil::ipv4ToString(address);
        // For a repeated address the first record is kept and the later one is only logged.
        if (!_targets.emplace(hostOrder(address), std::move(record)).second)
            QvDebug::logMessage(3, u"WizProbeTest::setTargets", nullptr, u"Duplicate target address: %s",
                                target.address.getText());
    }
}

void WizProbeTest::makeSessionInstaller(std::shared_ptr<sockets::jinet::IJInetService>& installer)
{
    // The trace callback and source hold a weak pointer, so the installed service does not keep
    // the test alive.
    const std::weak_ptr<WizProbeTest> test = std::static_pointer_cast<WizProbeTest>(shared_from_this());
    installer = std::make_shared<WizSocketTraceSource>(host(), getLevel(),
                                                       [test](const sockets::jscheduler::JSocketAddress& address) {
                                                           if (const auto live = test.lock()) live->connecting(address);
                                                       },
                                                       test);
}

QvResult WizProbeTest::execute(sockets::jscheduler::IScheduler& scheduler)
{
    keepScheduler(scheduler);
    // Unlike a normal start, a test cancelled before it starts returns eBadStatus.
    if (isCancelled()) return QvResult::makeError(QvError::eBadStatus, u"Test cancelled", QV_LOCATION);
    channel()->write(QvString(u"[IP RANGE TEST]\n"), kRegularIndex, false);
    _director.clearPending();
    const std::weak_ptr<WizProbeTest> self = std::static_pointer_cast<WizProbeTest>(shared_from_this());
    for (const auto& [key, record] : _targets) {
        Ipv4Address address = 0;
        // addressText came from ipv4ToString in setTargets, so its parse result is not checked.
        JDnsUtil::parseIpv4Address(record.addressText, address);
        // Each run receives the test's session, ports and budget; the budget is only its fallback
        // connect time.
        _director.addTask(std::make_shared<ProbeRun>(self, address, getSessionId(), _ports, timeoutMs()));
    }
    // The director enforces the overall budget and calls onTimeout when it runs out.
    _director.start(scheduler, timeoutMs());
    return QvResult(QvError::eNoError);
}

void WizProbeTest::probeResult(Ipv4Address address, const QvResult& result)
{
    // Records are keyed in host order, as in setTargets; a record that never gets a result keeps
    // eIncomplete and so counts as failed.
    const auto found = _targets.find(hostOrder(address));
    if (found == _targets.end()) {
        QvDebug::logMessage(3, u"WizProbeTest::probeResult", nullptr, u"Result on unknown address %s",
                            JDnsUtil::ipv4ToString(address).getText());
        return;
    }
    found->second.result = result;
}

void WizProbeTest::connecting(const sockets::jscheduler::JSocketAddress& address)
{
    // Only addresses of family 2 are looked up; any other address falls through to the log.
    const auto found = address.getFamily() == 2 ? _targets.find(hostOrder(address.getIpv4())) : _targets.end();
    if (found == _targets.end()) {
        QvDebug::logMessage(3, u"WizProbeTest::connecting", nullptr, u"No records for address %s",
                            address.toString().getText());
        return;
    }
    // Each connecting call for a known target writes the label again and replaces traceChannel
    // with a new channel.
    const std::shared_ptr<WizReportChannel> labelChannel = createChannel();
    labelChannel->write(found->second.label, kRegularIndex, false);
    labelChannel->write(QvString(), kRegularIndex, false);
    found->second.traceChannel = createChannel();
}

void WizProbeTest::onFinished(int32)
{
    _complete();
}

void WizProbeTest::onTimeout()
{
    _complete();
}

void WizProbeTest::_complete()
{
    // onFinished and onTimeout both lead here, and the flag lets only the first one finish the
    // task.
    if (_completed) return;
    _completed = true;
    // Stops the budget and whatever still runs; the director reports nothing more.
    _director.cancel();
    int32 succeeded = 0;
    for (const auto& [key, record] : _targets) {
        if (record.result.getCode() == QvError::eNoError) {
            ++succeeded;
        } else if (record.traceChannel) {
            record.traceChannel->write(record.label + u" failed\n", kRegularIndex, false);
        }
    }
    const int32 total = static_cast<int32>(_targets.size());
    // An empty target list fails as "0 of 0"; e.g. 7 of 9 reached gives "IP Range Test FAILED (7
    // of 9 succeeded)", bounded by kMaxResultLength (63).
    const bool allReached = total > 0 && succeeded == total;
    QvString text;
    if (allReached)
        text = QvString(u"IP Range Test succeeded");
    else
        text.formatLimited(kMaxResultLength, u"IP Range Test FAILED (%d of %d succeeded)", succeeded, total);
    const std::shared_ptr<WizReportChannel> outcome = createChannel();
    outcome->write(u"Test result: " + text, kRegularIndex, false);
    outcome->write(QvString(), kRegularIndex, false);
    summary()->setAddressRangeResult(text);
    // A failure finishes with eSomeError carrying the same text as the summary.
    finish(allReached ? QvResult(QvError::eNoError)
                      : QvResult::makeError(QvError::eSomeError, text.getText(), QV_LOCATION));
}

void WizProbeTest::onCancel()
{
    // A cancel stops the director and its runs without calling _complete here.
    _director.cancel();
}
