/*
 * Has a WinHTTP task evaluate the script on the scheduler's inter-thread pool and turns its answer
 * into HTTP proxy reports. start() builds the task from the script and target URLs and a shared
 * listener that forwards to _succeeded() or _failed(). A set _task marks a pending evaluation:
 * those two and cancel() act only while it is set and clear it before reporting, so only the first
 * outcome is reported. A disabled processor reports start and finish at once and makes no task.
 */
#include "sockets/JInet/Sniff/JScriptProcessorWinHttp.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JHttp/JHttpUrl.h"
#include "sockets/JInet/Sniff/JWinHttpTask.h"
#include "sockets/JScheduler/IScheduler.h"

namespace sockets::jinet {

namespace {

constexpr const QvChar* kStartFunction = u"sockets::jinet::JScriptProcessorWinHttp::start()";
constexpr const QvChar* kSucceededFunction = u"sockets::jinet::JScriptProcessorWinHttp::winHttpSucceeded()";

// The separators of the returned proxy list; each run of other characters between them is one
// entry.
bool isProxySeparator(QvChar c)
{
    return c == u' ' || c == u'\t' || c == u';' || c == u'\r' || c == u'\n';
}

} // namespace

class JScriptProcessorWinHttp::TaskListener final : public IWinHttpListener
{
public:
    explicit TaskListener(JScriptProcessorWinHttp& processor) : _processor(processor) {}
    void winHttpSucceeded(const QvString& proxies) override { _processor._succeeded(proxies); }
    void winHttpFailed(const QvResult& result) override { _processor._failed(result); }

private:
    JScriptProcessorWinHttp& _processor;
};

JScriptProcessorWinHttp::JScriptProcessorWinHttp(bool enabled)
    : _enabled(enabled), _taskListener(std::make_shared<TaskListener>(*this))
{
}

JScriptProcessorWinHttp::~JScriptProcessorWinHttp()
{
    // Withdraws a still pending task from the scheduler; unlike cancel(), nothing is reported from
    // here.
    if (_task && _scheduler != nullptr) _scheduler->cancelInterThreadTask(_task);
}

void JScriptProcessorWinHttp::start(jscheduler::IScheduler& scheduler)
{
    // Kept so that cancel() and the destructor withdraw the task from the scheduler that started
    // it.
    _scheduler = &scheduler;
    reportStarted();
    if (!_enabled) {
        reportFinishedAndFinish(true);
        return;
    }
    QvDebug::logMessage(0, kStartFunction, nullptr, u"JScriptProcessorWinHttp: enter");
    _task = std::make_shared<JWinHttpTask>(getUrl(), getTargetUrl(), _taskListener);
    const QvResult started = scheduler.startInterThreadTask(_task);
    // _task is already set here, so _failed() does not skip a task that could not be started and
    // finishes incomplete.
    if (started.failed()) _failed(started);
}

void JScriptProcessorWinHttp::cancel()
{
    if (!_task) return;
    _scheduler->cancelInterThreadTask(_task);
    _task.reset();
    // Reached only with a pending task; a cancelled evaluation is reported incomplete.
    reportFinished(false);
}

void JScriptProcessorWinHttp::_succeeded(const QvString& proxies)
{
    // A report after cancel() or after an earlier outcome finds _task empty and is ignored.
    if (!_task) return;
    QvDebug::logMessage(0, kSucceededFunction, nullptr, u"JScriptProcessorWinHttp: success");
    const QvChar* text = proxies.getText();
    const int32 length = static_cast<int32>(proxies.getLength());
    // Example "a:80; b:81": "a:80" spans 0 to 4, begin becomes 5; the blank at 5 gives an empty
    // run, skipped, begin becomes 6; "b:81" spans 6 to 10, begin becomes 11 and the loop ends.
    for (int32 begin = 0; begin < length;) {
        int32 end = begin;
        while (end < length && !isProxySeparator(text[end])) ++end;
        if (end > begin) {
            const jhttp::JProxyUrlParser parsed(proxies.substr(begin, end - begin));
            if (parsed.isValid()) {
                const JProxyEndpoint endpoint(eProxyHttp, parsed.getHost(), parsed.getPort());
                QvDebug::logMessage(0, kSucceededFunction, nullptr, u"JScriptProcessorWinHttp: PAC PROXY(http): %s",
                                    endpoint.toString().getText());
                // Every valid entry is reported as HTTP with score delta 0, whatever type the
                // answer gives it.
                reportProxy(endpoint, 0);
                if (IScriptEventListener* events = getEventListener()) events->winHttpProxyFound(getUrl(), endpoint);
            }
        }
        begin = end + 1;
    }
    // Complete even when no entry was valid.
    _end(true);
}

void JScriptProcessorWinHttp::_failed(const QvResult& result)
{
    if (!_task) return;
    result.logWithText(0, u"JScriptProcessorWinHttp: failed");
    _end(false);
}

void JScriptProcessorWinHttp::_end(bool complete)
{
    // Cleared before reporting, so later listener calls and cancel() do nothing.
    _task.reset();
    reportFinishedAndFinish(complete);
}

} // namespace sockets::jinet
