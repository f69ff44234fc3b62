#pragma once
// One script evaluation through WinHTTP (JWinHttpApi): it blocks, so it runs on
// the scheduler's inter-thread pool; its end is reported to the listener on the
// scheduler thread. The listener is held weakly: a processor that has gone hears
// nothing.

#include <memory>

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JScheduler/JInterThreadTask.h"

namespace sockets::jinet {

class IWinHttpListener;

class JWinHttpTask final : public jscheduler::JInterThreadTask
{
public:
    JWinHttpTask(const QvString& scriptUrl, const QvString& targetUrl, std::weak_ptr<IWinHttpListener> listener);

    // Scheduler thread: winHttpSucceeded with the proxy text, else winHttpFailed.
    void run(jscheduler::IScheduler& scheduler) override;
    using JInterThreadTask::run;

protected:
    // Pool thread: eNoError with the proxy text kept; else the failure.
    QvResult doWork() override;

private:
    const QvString _scriptUrl;
    const QvString _targetUrl;
    const std::weak_ptr<IWinHttpListener> _listener;
    // Written by doWork, read by run after it (the trigger orders them).
    QvString _proxies;
};

} // namespace sockets::jinet
