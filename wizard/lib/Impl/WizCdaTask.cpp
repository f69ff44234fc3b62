/*
 * Runs the connection-detection test. prepare makes the session and the runner and must succeed
 * before applySettings or execute, both of which use _runner. applySettings puts the switches on
 * the runner's config and the PAC switches on the session parameters, setServer fixes the target,
 * and execute starts the runner with a forwarding adapter. The runner's reports then build the
 * report in stages: proxy detection, PAC records, detected connections and tested connections.
 * _writeSection flushes each stage into a fresh channel, and the text it uses is set by the report
 * before it. Verified specs are copied and queued to the listener, and cdaCompleted writes the
 * summary and finishes the task.
 */
#include "wizard/lib/Impl/WizCdaTask.h"

#include <algorithm>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Threads/QvTask.h"
#include "sockets/JInet/Assembly/JInetInterface.h"
#include "sockets/JInet/Cda/JCustomCdaConfig.h"
#include "sockets/JInet/Interface/ConnectionSpecNames.h"
#include "sockets/JInet/Interface/IJInetParam.h"
#include "sockets/JInet/Values/JProxyEndpoint.h"
#include "sockets/JScheduler/IScheduler.h"
#include "sockets/JScheduler/JDnsUtil.h"
#include "wizard/lib/Impl/IWizCdaSettings.h"
#include "wizard/lib/Impl/IWizTaskHost.h"
#include "wizard/lib/Impl/IWizTaskListener.h"
#include "wizard/lib/Impl/WizConnectionSpecView.h"
#include "wizard/lib/Report/WizReportChannel.h"
#include "wizard/lib/Report/WizReportSummary.h"

using sockets::jinet::ConnectionSpec;
using sockets::jinet::ICustomCdaListener;
using sockets::jinet::JDetectorsHistory;
using sockets::jscheduler::Ipv4Address;
using sockets::jscheduler::Ipv6Address;
using sockets::jscheduler::JDnsUtil;

namespace {

// The index passed with every channel write in this file.
constexpr uint32 kRegularIndex = 1;

// Forwards the runner's reports to the test while the test exists.
class CdaListenerAdapter final : public ICustomCdaListener
{
public:
    // Holds the task weakly because the task owns this adapter through _adapter. A strong pointer
    // here would make the two keep each other alive.
    explicit CdaListenerAdapter(std::weak_ptr<WizCdaTask> task) : _task(std::move(task)) {}

    void cdaStarted() override { _call([](WizCdaTask& task) { task.cdaStarted(); }); }
    void scriptDownloaded(const QvString& url, const QvString& text) override
    {
        _call([&](WizCdaTask& task) { task.scriptDownloaded(url, text); });
    }
    void scriptProxyFound(const QvString& url, int32 kind, const QvString& text) override
    {
        _call([&](WizCdaTask& task) { task.scriptProxyFound(url, kind, text); });
    }
    // The kind argument is dropped here, unlike in scriptProxyFound, where it chooses the PROXY or
    // SOCKS result.
    void winHttpProxyFound(const QvString& url, int32, const QvString& text) override
    {
        _call([&](WizCdaTask& task) { task.winHttpProxyFound(url, text); });
    }
    void proxyFound(int32 type, const QvString& host, Ipv4Address ipv4, const Ipv6Address& ipv6, uint16 port,
                    const JDetectorsHistory& history) override
    {
        _call([&](WizCdaTask& task) { task.proxyFound(type, host, ipv4, ipv6, port, history); });
    }
    void proxyDiscoveryFinished() override { _call([](WizCdaTask& task) { task.proxyDiscoveryFinished(); }); }
    void candidateDetected(std::shared_ptr<ConnectionSpec> spec) override
    {
        _call([&](WizCdaTask& task) { task.candidateDetected(spec); });
    }
    void candidatesReported() override { _call([](WizCdaTask& task) { task.candidatesReported(); }); }
    void specVerified(std::shared_ptr<ConnectionSpec> spec) override
    {
        _call([&](WizCdaTask& task) { task.specVerified(spec); });
    }
    void cdaCompleted(std::shared_ptr<CdaStat> stat) override
    {
        _call([&](WizCdaTask& task) { task.cdaCompleted(stat); });
    }

private:
    template <typename Call>
    void _call(Call call)
    {
        // Locks once per report. A report that arrives after the task is gone, or after it was
        // cancelled, is dropped without a trace.
        const std::shared_ptr<WizCdaTask> task = _task.lock();
        if (task && !task->isCancelled()) call(*task);
    }

    const std::weak_ptr<WizCdaTask> _task;
};

// Hands one verified connection to the listener on the "Notify" thread.
class SpecAvailableTask final : public QvTask
{
public:
    SpecAvailableTask(std::shared_ptr<IWizCdaTaskListener> listener, std::shared_ptr<WizConnectionSpecView> view)
        : QvTask(u"CdaSpecAvail", 0), _listener(std::move(listener)), _view(std::move(view))
    {
    }
    void run(QvResult& result, QvThread&) override
    {
        // With no listener the task still succeeds without notifying anyone. The result of
        // specFound is ignored.
        if (_listener) _listener->specFound(_view);
        result = QvResult(QvError::eNoError);
    }

private:
    const std::shared_ptr<IWizCdaTaskListener> _listener;
    const std::shared_ptr<WizConnectionSpecView> _view;
};

bool isSet(Ipv4Address ipv4)
{
    // A zero address counts as unknown.
    return ipv4 != 0;
}

bool isSet(const Ipv6Address& ipv6)
{
    // An IPv6 address counts as known when any of its bytes is nonzero.
    return std::any_of(ipv6.begin(), ipv6.end(), [](uint8 byte) { return byte != 0; });
}

// "\r\n" and a lone "\r" become "\n"; every line is indented by two blanks.
QvString indentedScript(const QvString& text)
{
    // Example: "a\r\nb\rc" becomes "  a\n  b\n  c". A trailing line break leaves a trailing "\n
    // ".
    std::u16string indented = u"  ";
    const QvChar* characters = text.getText();
    for (uint32 index = 0; index < text.getLength(); ++index) {
        const QvChar character = characters[index];
        // Skips the '\r' of a "\r\n" pair, so the '\n' on the next pass makes the only break.
        if (character == u'\r' && index + 1 < text.getLength() && characters[index + 1] == u'\n') continue;
        if (character == u'\r' || character == u'\n') {
            indented += u"\n  ";
            continue;
        }
        indented += character;
    }
    return QvString(indented.c_str());
}

} // namespace

// _protocolWord is the word used in the headers, in the "Connections Tested" line and in the
// summary lines.
WizCdaTask::WizCdaTask(std::shared_ptr<IWizTaskHost> host, uint32 budgetMs, const QvString& protocolWord)
    : WizTask(std::move(host), kLevelCda, budgetMs), _protocolWord(protocolWord)
{
}

QvResult WizCdaTask::prepare()
{
    const QvResult session = createTaskSession(nullptr);
    if (session.failed()) return QvResult::errorReturned(session, QV_LOCATION);
    const int32 created = sockets::jinet::JInetInterface::createCustomCdaRunner(getSessionId(), _runner);
    // If the call reports success but leaves the runner null, eNoMemory is returned instead.
    if (qvFailed(created) || !_runner) return QvResult::errorReturned(qvFailed(created) ? created : QvError::eNoMemory, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult WizCdaTask::applySettings(const IWizCdaSettingsReader& settings)
{
    // Requires a successful prepare, because _runner is dereferenced without a check.
    const std::shared_ptr<sockets::jinet::JCustomCdaConfig> config = _runner->getConfig();
    // The DPD switch turns the runner's SNMP detection on or off.
    config->setSnmpEnabled(settings.getEnableDPD() != 0);
    config->setWpadEnabled(settings.getEnableWpad() != 0);
    config->setPacEnabled(settings.getEnablePac() != 0);
    config->setBrowserEnabled(settings.getEnableBrowserSearch() != 0);
    config->setRegistryEnabled(settings.getEnableRegistrySearch() != 0);
    config->setDirectEnabled(settings.getEnableDirectConnect() != 0);
    config->setUserProxy(sockets::jinet::JProxyEndpoint(settings.getUserProxy()));

    const std::shared_ptr<sockets::jinet::IJInetParam> parameters =
        sockets::jinet::JInetInterface::getParameters(getSessionId());
    // If this fails, the runner's config has already been changed by the lines above.
    if (!parameters) return QvResult::makeError(QvError::eNotInitialized, u"Session has no configuration", QV_LOCATION);
    // The session takes "disable" flags, so the switch is inverted: 0 gives 1 and any nonzero
    // value gives 0.
    parameters->setParameter(sockets::jinet::IJInetParam::kDisablePacParsing,
                             settings.getEnableInternalPacParser() != 0 ? 0 : 1);
    parameters->setParameter(sockets::jinet::IJInetParam::kDisablePacWinHttp,
                             settings.getEnableExternalPacParser() != 0 ? 0 : 1);
    return QvResult(QvError::eNoError);
}

void WizCdaTask::setServer(const QvString& serverType, const QvString& ipv4Address, const QvString& dnsName,
                           const std::vector<uint32>& ports)
{
    _displayName = serverType + u", " + _protocolWord;
    // Leaves 40 characters for a header's fixed text. The longest header, "[DETECTED %u
    // CONNECTION(S) TO: %s]", has 30 fixed characters plus up to 10 count digits. Example: "Main,
    // ORLO" has 10 characters, so the limit is 50.
    _formatLimit = static_cast<int32>(_displayName.getLength()) + 40;
    _ipv4Address = ipv4Address;
    _dnsName = dnsName;
    _ports = ports;
}

void WizCdaTask::setCdaListener(std::shared_ptr<IWizCdaTaskListener> listener)
{
    // The CDA listener is kept here for specFound. WizTask also receives it as the listener for
    // the test's end.
    _cdaListener = listener;
    setListener(std::move(listener));
}

QvResult WizCdaTask::execute(sockets::jscheduler::IScheduler& scheduler)
{
    // The scheduler is kept before the cancel check, so even a cancelled task holds it.
    keepScheduler(scheduler);
    // A task cancelled before it starts returns success without writing anything, starting the
    // runner or calling finish here.
    if (isCancelled()) return QvResult(QvError::eNoError);
    channel()->write(_headerWithName(u"[RUNNING CDA TO: %s]"), kRegularIndex, false);
    channel()->write(QvString(), kRegularIndex, false);
    // The adapter is stored on the task so it lives as long as the task does, while it refers back
    // to the task only weakly.
    _adapter = std::make_shared<CdaListenerAdapter>(std::static_pointer_cast<WizCdaTask>(shared_from_this()));
    QvResult started;
    _runner->start(started, scheduler, timeoutMs(), _ipv4Address, _dnsName, _ports, _adapter);
    // The runner reports nothing after a failed start: the test ends here.
    if (started.failed()) finish(QvResult::errorReturned(started, QV_LOCATION));
    return started;
}

void WizCdaTask::onCancel()
{
    // If prepare never made the runner, cancelling stops nothing.
    if (_runner) _runner->cancel();
}

QvString WizCdaTask::_headerWithName(const QvChar* format) const
{
    QvString header;
    // Fills the single %s of the format with the display name, capped at _formatLimit.
    header.formatLimited(_formatLimit, format, _displayName.getText());
    return header;
}

QvString WizCdaTask::_headerWithCount(const QvChar* format, uint32 count) const
{
    QvString header;
    header.formatLimited(_formatLimit, format, count, _displayName.getText());
    return header;
}

void WizCdaTask::_writeHeader(const QvString& text)
{
    // Each header gets a channel of its own, and a line break is appended to it.
    createChannel()->write(text + u"\n", kRegularIndex, false);
}

void WizCdaTask::_writeSection()
{
    // Requires _sectionHeader and _noneText to be set by the report that closes the stage.
    // Clearing the pending lines afterwards lets the next stage start empty.
    const std::shared_ptr<WizReportChannel> section = createChannel();
    section->write(_sectionHeader + u"\n", kRegularIndex, false);
    for (const QvString& line : _pendingLines) section->write(line, kRegularIndex, false);
    if (_pendingLines.empty()) section->write(_noneText, kRegularIndex, false);
    _pendingLines.clear();
}

void WizCdaTask::cdaStarted()
{
    // Writes the first header and sets up the proxy stage. The detected and tested counters are
    // not reset here.
    _writeHeader(QvString(u"[PROXY DETECTION]"));
    _sectionHeader = QvString(u"[PROXY INFO]");
    _noneText = QvString(u"No proxy discovered\n");
    _pacRecords.clear();
    _proxyCount = 0;
}

void WizCdaTask::scriptDownloaded(const QvString& url, const QvString& text)
{
    // Creates the record when its URL is first seen. A second download for the same URL replaces
    // the script.
    _pacRecords[url].script = indentedScript(text);
}

void WizCdaTask::scriptProxyFound(const QvString& url, int32 kind, const QvString& text)
{
    PacRecord& record = _pacRecords[url];
    (kind == ConnectionSpec::kProxyHttp ? record.proxyResult : record.socksResult) += u"  " + text + u"\n";
    record.hasOutput = true;
}

void WizCdaTask::winHttpProxyFound(const QvString& url, const QvString& text)
{
    PacRecord& record = _pacRecords[url];
    record.executionResult += u"  " + text + u"\n";
    record.hasOutput = true;
}

QvString WizCdaTask::proxyAddressText(const QvString& host, Ipv4Address ipv4, const Ipv6Address& ipv6)
{
    const QvString ipv4Text = isSet(ipv4) ? JDnsUtil::ipv4ToString(ipv4) : QvString();
    const QvString ipv6Text = isSet(ipv6) ? JDnsUtil::ipv6ToString(ipv6) : QvString();
    QvString text;
    if (host.getLength() != 0) {
        if (isSet(ipv4) && isSet(ipv6))
            text.format(u"%s<%s, %s>", host.getText(), ipv4Text.getText(), ipv6Text.getText());
        else if (isSet(ipv4) || isSet(ipv6))
            text.format(u"%s<%s>", host.getText(), (isSet(ipv4) ? ipv4Text : ipv6Text).getText());
        else
            text = host;
    } else if (isSet(ipv4)) {
        text = ipv4Text;
    } else if (isSet(ipv6)) {
        text = u"[" + ipv6Text + u"]";
    } else {
        text = QvString(u"<none>");
    }
    return text;
}

void WizCdaTask::proxyFound(int32 proxyType, const QvString& host, Ipv4Address ipv4, const Ipv6Address& ipv6,
                            uint16 port, const JDetectorsHistory& history)
{
    // proxyDiscoveryFinished uses this count to decide whether proxy lines are pending.
    ++_proxyCount;
    QvString line;
    // The line is capped at kMaxCandidateLineLength (200).
    line.formatLimited(kMaxCandidateLineLength, u"%s: %s:%hu  - %s", sockets::jinet::getProxyTypeName(proxyType),
                       proxyAddressText(host, ipv4, ipv6).getText(), port, history.toString().getText());
    _pendingLines.push_back(line);
}

void WizCdaTask::proxyDiscoveryFinished()
{
    const std::shared_ptr<WizReportChannel> pac = createChannel();
    const QvString notFound(u"  Not found.\n");
    // std::map writes the records in URL order, not in the order they were found.
    for (const auto& [url, record] : _pacRecords) {
        pac->write(u"PAC file: " + url + u"\n", kRegularIndex, false);
        pac->write(QvString(u"PAC file parsing for PROXY:\n"), kRegularIndex, false);
        pac->write(record.proxyResult.getLength() != 0 ? record.proxyResult : notFound, kRegularIndex, false);
        pac->write(QvString(u"PAC file parsing for SOCKS:\n"), kRegularIndex, false);
        pac->write(record.socksResult.getLength() != 0 ? record.socksResult : notFound, kRegularIndex, false);
        pac->write(QvString(u"PAC file execution:\n"), kRegularIndex, false);
        pac->write(record.executionResult.getLength() != 0 ? record.executionResult : notFound, kRegularIndex,
                   false);
    }
    // With no proxy, the pending lines are dropped so the section prints "No proxy discovered".
    // Otherwise an empty line closes the proxy list.
    if (_proxyCount == 0)
        _pendingLines.clear();
    else
        _pendingLines.push_back(QvString());
    _writeSection();
    // Opens the detection stage. Its section header is set later in candidatesReported, once the
    // count is known.
    _writeHeader(_headerWithName(u"[DETECT CONNECTIONS TO: %s]"));
    _noneText = QvString(u"No connection detected\n");
}

QvString WizCdaTask::describeConnection(uint32 number, const QvString& ipv4Address, const ConnectionSpec& spec)
{
    QvString text;
    text.formatLimited(static_cast<int32>(ipv4Address.getLength()) + 200, u"%2u. Host:  %s : %u, %s\n", number,
                       ipv4Address.getText(), static_cast<uint32>(spec.targetPort), spec.getMethodName());
    QvString line;
    if (spec.proxyType != ConnectionSpec::kProxyNone) {
        line.format(u"    Proxy: %s : %hu\n", spec.getProxyText().getText(), spec.proxyPort);
        text += line;
    }
    if (spec.auth.scheme != 0) {
        line.format(u"    Authentication: %s\n", sockets::jinet::getAuthSchemeName(spec.auth));
        text += line;
    }
    line.format(u"    Flags : %s, %s\n", (spec.flags & ConnectionSpec::kFlagByDnsName) != 0 ? u"DNS" : u"IP-only",
                (spec.flags & ConnectionSpec::kFlagIpv6) != 0 ? u"IPv6" : u"IPv4");
    text += line;
    if (!spec.roundTripTimes.empty()) {
        // Runs only when the list is non-empty, since an empty range would make both iterators
        // end().
        const auto [lowest, highest] = std::minmax_element(spec.roundTripTimes.begin(), spec.roundTripTimes.end());
        line.format(u"    Pings: %u; RTT MIN: %u ms; RTT MAX: %u ms\n", static_cast<uint32>(spec.roundTripTimes.size()),
                    *lowest, *highest);
        text += line;
    }
    return text;
}

void WizCdaTask::candidateDetected(const std::shared_ptr<ConnectionSpec>& spec)
{
    // Numbering continues across the whole run, since cdaStarted does not reset this counter.
    ++_detectedCount;
    _pendingLines.push_back(describeConnection(_detectedCount, _ipv4Address, *spec));
}

void WizCdaTask::candidatesReported()
{
    // Example: two detections give "[DETECTED 2 CONNECTION(S) TO: Main, ORLO]".
    _sectionHeader = _headerWithCount(u"[DETECTED %u CONNECTION(S) TO: %s]", _detectedCount);
    _writeSection();
    _writeHeader(_headerWithName(u"[TEST CONNECTIONS TO: %s]"));
    _noneText = QvString(u"No connection to server\n");
}

void WizCdaTask::specVerified(const std::shared_ptr<ConnectionSpec>& spec)
{
    // A spec of any protocol other than 1 is logged at level 3 and dropped. It is not counted,
    // written or passed on.
    if (spec->protocol != _expectedProtocol) {
        QvDebug::logMessage(3, u"WizCdaTask::specVerified", nullptr, u"Unexpected protocol %d submitted to Wizard",
                            spec->protocol);
        return;
    }
    // The title goes on the main channel once, before the first tested connection. Each
    // description then goes to both the main channel and the pending section.
    if (_testedCount == 0) channel()->write(_protocolWord + u" Connections Tested:\n");
    ++_testedCount;
    // Counts the verified specs per method. The map keeps the methods in numeric order for the
    // summary list.
    ++_foundMethods[spec->method];
    const QvString description = describeConnection(_testedCount, _ipv4Address, *spec);
    _pendingLines.push_back(description);
    channel()->write(description);
    // The listener gets a const copy of the spec, so later changes the runner makes to its own
    // object do not reach it.
    const auto view = std::make_shared<WizConnectionSpecView>(std::make_shared<const ConnectionSpec>(*spec));
    // A failed hand-over is only logged, and the test carries on.
    const QvResult queued = scheduler()->runAsync(std::make_shared<SpecAvailableTask>(_cdaListener, view));
    if (queued.failed()) QvResult::logResult(3, queued, QV_LOCATION);
}

void WizCdaTask::cdaCompleted(const std::shared_ptr<ICustomCdaListener::CdaStat>& stat)
{
    _sectionHeader = _headerWithCount(u"[TESTED %u CONNECTION(S) TO: %s]", _testedCount);
    _writeSection();
    // A null stat gives 0 candidates and adds no sources to the summary.
    const uint32 candidateCount = stat ? stat->candidateCount : 0;
    if (_testedCount == 0) {
        // The runner's candidate count goes into the summary as the tested number. With no
        // verified spec, no found list is given.
        writeServerResults(candidateCount, nullptr);
        finish(QvResult::makeError(QvError::eNotFound, u"CDA finished without spec", QV_LOCATION));
        return;
    }
    QvString found(u"None");
    bool first = true;
    // Builds a list such as "1 Direct, 2 via HTTP proxy". "None" never survives, because at least
    // one spec was counted to reach this point.
    for (const auto& [method, count] : _foundMethods) {
        QvString entry;
        entry.format(u"%u %s", count, sockets::jinet::getConnectionMethodName(method));
        found = first ? entry : found + u", " + entry;
        first = false;
    }
    writeServerResults(candidateCount, &found);
    if (stat) {
        summary()->addTriedSources(stat->proxySources);
        summary()->addUsedSources(stat->specSources);
        summary()->setDpdUseful(stat->dpdUseful ? 1 : 0);
    }
    // Any PAC record marks PAC as found, even one without parsing output.
    if (!_pacRecords.empty()) summary()->setPacFound(1);
    finish(QvResult(QvError::eNoError));
}

// The base test adds no server results to the summary. Only WizOrloCdaTask overrides this.
void WizCdaTask::writeServerResults(uint32, const QvString*) {}

WizOrloCdaTask::WizOrloCdaTask(std::shared_ptr<IWizTaskHost> host, uint32 budgetMs)
    : WizCdaTask(std::move(host), budgetMs, QvString(u"ORLO"))
{
}

void WizOrloCdaTask::writeServerResults(uint32 testedCount, const QvString* foundList)
{
    QvString tested;
    // The first line is capped at kMaxServerResultLength (64), for example "ORLO connections
    // tested: 3". The second line is not capped.
    tested.formatLimited(kMaxServerResultLength, u"%s connections tested: %u", protocolWord().getText(), testedCount);
    summary()->setServerResult1(tested);
    // The second line is written only when a spec was verified, because only then is a found list
    // passed in.
    if (foundList) summary()->setServerResult2(protocolWord() + u" connections found: " + *foundList);
}
