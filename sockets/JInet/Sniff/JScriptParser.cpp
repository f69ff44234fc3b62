/*
 * Downloads one proxy script through a chain of JHttpDataRedirectCoordinator downloads and reports
 * the proxies found in it to the processor's listener. start resets the INS redirect count and
 * begins the first download, whose results come back through onData, onDataFailed or
 * onDataTimedOut. onData scans the text as INS or PAC; an INS redirect starts another download in
 * the same run, and every other path ends through _end. _running gates each callback, so nothing
 * is handled after cancel or _end.
 */
#include "sockets/JInet/Sniff/JScriptParser.h"

#include "runtime/Code/QvNativeText.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "sockets/JHttp/JHttp11Policy.h"
#include "sockets/JHttp/JHttpUrl.h"
#include "sockets/JInet/Connect/JSocketConnectManager.h"
#include "sockets/JInet/Http/JHttpDataRedirectCoordinator.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JTcpSocketCreator.h"
#include "sockets/JInet/Sniff/JScriptTextScan.h"

namespace sockets::jinet {

namespace {

constexpr const QvChar* kStartFunction = u"sockets::jinet::JScriptParser::start()";
constexpr const QvChar* kDownloadFunction = u"sockets::jinet::JScriptParser::_startDownload()";
constexpr const QvChar* kDataFunction = u"sockets::jinet::JScriptParser::onData()";
constexpr const QvChar* kTimeoutFunction = u"sockets::jinet::JScriptParser::onDataTimedOut()";
constexpr const QvChar* kRedirectFunction = u"sockets::jinet::JScriptParser::onRedirect()";
constexpr const QvChar* kPacFunction = u"sockets::jinet::JScriptParser::_scanPac()";
constexpr const QvChar* kInsFunction = u"sockets::jinet::JScriptParser::_processIns()";

uint32 remainingBudget(int32 remainingMs)
{
    // A spent budget becomes 0 rather than wrapping to a huge unsigned value: -5 gives 0, 1500
    // gives 1500.
    return remainingMs > 0 ? static_cast<uint32>(remainingMs) : 0;
}

} // namespace

JScriptParser::JScriptParser(std::shared_ptr<JInetConfig> config, bool pacScanEnabled)
    : _config(std::move(config)), _pacScanEnabled(pacScanEnabled),
      _connectManager(std::make_shared<JSocketConnectManager>(std::make_shared<JTcpSocketCreator>(false, nullptr)))
{
}

JScriptParser::~JScriptParser()
{
    // Every kept download is unhooked, finished ones too, so their later calls no longer reach
    // this processor.
    for (const std::shared_ptr<JHttpDataRedirectCoordinator>& download : _downloads) download->setListener(nullptr);
}

void JScriptParser::start(jscheduler::IScheduler& scheduler)
{
    QvDebug::logMessage(0, kStartFunction, nullptr, u"JScriptParser: enter, scriptUrl=%s", getUrl().getText());
    // Kept for the INS redirect downloads that onData starts later.
    _scheduler = &scheduler;
    _insRedirects = 0;
    _running = true;
    reportStarted();
    // An invalid script URL ends at once and counts as complete.
    if (!_startDownload(getUrl())) _end(true);
}

bool JScriptParser::_startDownload(const QvString& url)
{
    const jhttp::JHttpUrlParser parsed(url);
    if (!parsed.isValid()) {
        QvDebug::logMessage(1, kDownloadFunction, nullptr, u"Invalid URL for proxy script: %s", url.getText());
        return false;
    }
    auto download = std::make_shared<JHttpDataRedirectCoordinator>();
    download->setConnectManager(_connectManager);
    download->setListener(this);
    download->setRedirectListener(this);
    download->setConfig(_config);
    download->setUrl(parsed.toUrlText());
    download->setPolicy(std::make_shared<jhttp::JHttp11BasicPolicy>(parsed.hostPortText()));
    _downloads.push_back(download);
    // Each download gets only what is left of the task's budget, so INS redirects share one
    // deadline.
    download->start(*_scheduler, remainingBudget(getRemainingMs()));
    return true;
}

void JScriptParser::cancel()
{
    if (!_running) return;
    // Anything the download still reports is ignored from here on.
    _running = false;
    // Only the last download can still be running; earlier ones finished before their INS redirect
    // started the next.
    if (!_downloads.empty()) _downloads.back()->cancel();
    _connectManager->cancel();
    // Cancel reports incomplete but does not call finish, unlike _end.
    reportFinished(false);
}

void JScriptParser::onRedirect(const QvString& location, int32 statusCode)
{
    QvDebug::logMessage(0, kRedirectFunction, nullptr, u"JScriptParser: HTTP redirect, code=%d, url=%s", statusCode,
                        location.getText());
    // The next request names the new host.
    const jhttp::JHttpUrlParser parsed(location);
    // Only the current download's policy changes; an invalid location keeps the old host.
    if (parsed.isValid() && !_downloads.empty())
        _downloads.back()->setPolicy(std::make_shared<jhttp::JHttp11BasicPolicy>(parsed.hostPortText()));
}

void JScriptParser::onRedirectLimit()
{
    QvDebug::logMessage(2, kRedirectFunction, nullptr, u"JScriptParser: HTTP redirect limit reached");
}

void JScriptParser::onDataFailed(const QvResult& result, jhttp::JHttpResponse&)
{
    if (!_running) return;
    result.logWithText(0, u"JScriptParser: download failed");
    _end(false);
}

void JScriptParser::onDataTimedOut()
{
    if (!_running) return;
    QvDebug::logMessage(0, kTimeoutFunction, nullptr, u"JScriptParser: download timeout");
    _end(false);
}

void JScriptParser::onData(jhttp::JHttpResponse&, QvMemStore& body)
{
    if (!_running) return;
    QvDebug::logMessage(0, kDataFunction, nullptr, u"JScriptParser: download success");
    // The body is taken as raw bytes; the INS test sees a lower-cased copy, while both scans get
    // the text as it came.
    const std::string text(reinterpret_cast<const char*>(body.getData()), body.getSize());
    if (!isInsScriptText(lowerCaseScriptText(text))) {
        // Text that is not INS is treated as PAC; with the scan off it is dropped, yet the run
        // still ends complete.
        if (_pacScanEnabled) _scanPac(text);
    } else if (_processIns(text)) {
        // A started redirect download keeps the processor running; that download's result ends it.
        return;
    }
    _end(true);
}

void JScriptParser::_scanPac(const std::string& text)
{
    IScriptEventListener* events = getEventListener();
    if (events != nullptr) {
        const QvString wide = QvNativeText::fromUTF8(text);
        // The event gets the text only when the conversion gives text or the script was empty; a
        // body that converts to nothing is still scanned.
        if (wide.getLength() != 0 || text.empty()) events->scriptDownloaded(getUrl(), wide);
    }
    for (const JScriptProxyFind& find : scanPacScriptText(text)) {
        QvDebug::logMessage(0, kPacFunction, nullptr, u"JScriptParser: PAC PROXY(%s): %s", find.source,
                            find.endpoint.toString().getText());
        reportProxy(find.endpoint, find.scoreDelta);
        if (events != nullptr) events->scriptProxyFound(getUrl(), find.endpoint);
    }
}

bool JScriptParser::_processIns(const std::string& text)
{
    std::string redirect;
    for (const JScriptProxyFind& find : scanInsScriptText(text, redirect)) {
        QvDebug::logMessage(0, kInsFunction, nullptr, u"JScriptParser: INS PROXY(%s): %s", find.source,
                            find.endpoint.toString().getText());
        // INS proxies go to the processor's listener only; unlike PAC finds, they are not passed
        // to the event listener.
        reportProxy(find.endpoint, find.scoreDelta);
    }
    if (redirect.empty()) return false;
    const QvString url = QvNativeText::fromUTF8(redirect);
    QvDebug::logMessage(0, kInsFunction, nullptr, u"JScriptParser: INS redirect: %s", url.getText());
    // Worked through: redirects 1 to 4 raise the count from 0 to 4 and are followed, so five files
    // are fetched; the fifth redirect finds 4 and is refused.
    if (_insRedirects >= kMaxInsRedirects) {
        QvDebug::logMessage(2, kInsFunction, nullptr, u"JScriptParser: INS redirect limit reached");
        // Refused, the run ends complete with this file's proxies already reported.
        return false;
    }
    QvDebug::logMessage(0, kInsFunction, nullptr, u"JScriptParser: INS redirect, url=%s", url.getText());
    ++_insRedirects;
    // An invalid redirect ends the processing here, as the file itself was read.
    return _startDownload(url);
}

void JScriptParser::_end(bool complete)
{
    // _running is cleared before reporting so a callback during the listener's call is ignored;
    // finish comes last because the director may release this task.
    _running = false;
    reportFinishedAndFinish(complete);
}

} // namespace sockets::jinet
