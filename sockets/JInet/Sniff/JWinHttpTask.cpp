/*
 * Evaluates a proxy auto-configuration script for one URL off the scheduler thread. doWork loads
 * WinHTTP, opens a session that uses no proxy, asks for the proxy of the target URL using the
 * script URL, closes the session and keeps the proxy text. run then reports that text, or the
 * failure, to the listener if it still exists.
 */
#include "sockets/JInet/Sniff/JWinHttpTask.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Sniff/IWinHttpListener.h"
#include "sockets/JInet/Sniff/JWinHttpApi.h"

namespace sockets::jinet {

namespace {

constexpr const QvChar* kAgent = u"WinHTTP AutoProxy /1.0";

// Views the string's own buffer without copying; the view is valid only while the string lives.
std::u16string_view viewOf(const QvString& text)
{
    return std::u16string_view(text.getText(), text.getLength());
}

} // namespace

JWinHttpTask::JWinHttpTask(const QvString& scriptUrl, const QvString& targetUrl,
                           std::weak_ptr<IWinHttpListener> listener)
    : _scriptUrl(scriptUrl), _targetUrl(targetUrl), _listener(std::move(listener))
{
}

QvResult JWinHttpTask::doWork()
{
    // Cleared first so that a failed run never leaves an earlier proxy text behind.
    _proxies = QvString();
    JWinHttpApi api;
    platform::winhttp::WinHttpHandle session = 0;
    // A library that does not load is reported like a missing function, error 120 under the
    // WinHttpOpen name.
    const uint32 opened = api.load() ? api.open(kAgent, platform::winhttp::kWinHttpAccessTypeNoProxy, session)
                                     : JWinHttpApi::kErrorCallNotImplemented;
    if (opened != 0) {
        QvResult failure = QvResult::fromWin32Error(u"WinHttpOpen", static_cast<int32>(opened));
        failure.appendMessage(u"Failed to open WinHttp session");
        return failure;
    }

    platform::winhttp::WinHttpAutoProxyOptions options;
    options.flags = platform::winhttp::kWinHttpAutoProxyConfigUrl;
    options.autoConfigUrl = std::u16string(viewOf(_scriptUrl));
    // Asked for, as the system's own callers do; the evaluation never sends
    // credentials for a script whatever this says.
    options.autoLogonIfChallenged = true;
    platform::winhttp::WinHttpProxyInfo info;
    const uint32 error = api.getProxyForUrl(session, viewOf(_targetUrl), options, info);
    // Closed before the error check so that the session is released on both paths; the result of
    // the close is ignored.
    api.closeHandle(session);
    if (error != 0) {
        QvResult failure = QvResult::fromWin32Error(u"WinHttpGetProxyForUrl", static_cast<int32>(error));
        failure.appendMessage(u"Failed to execute PAC file via WinHttp");
        return failure;
    }
    // The proxy text as WinHTTP returned it; it may be empty.
    _proxies = QvString(info.proxy.c_str());
    return QvResult(QvError::eNoError);
}

void JWinHttpTask::run(jscheduler::IScheduler&)
{
    const std::shared_ptr<IWinHttpListener> listener = _listener.lock();
    // A listener that has gone hears nothing, and the result is dropped.
    if (!listener) return;
    const QvResult result = getWorkResult();
    if (result.getCode() == QvError::eNoError)
        listener->winHttpSucceeded(_proxies);
    else
        listener->winHttpFailed(result);
}

} // namespace sockets::jinet
