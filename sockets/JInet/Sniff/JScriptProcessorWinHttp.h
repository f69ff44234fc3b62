#pragma once
// The script processor that has WinHTTP evaluate the PAC script for the target
// URL (JWinHttpTask, on the scheduler's inter-thread pool) and reports every
// proxy of the answer as HTTP with score delta 0. Made disabled, it finishes at
// once. A failed evaluation is logged and finishes incomplete.
// Runs on the scheduler thread.

#include <memory>

#include "sockets/JInet/Sniff/IWinHttpListener.h"
#include "sockets/JInet/Sniff/JScriptProcessorBase.h"

namespace sockets::jinet {

class JWinHttpTask;

class JScriptProcessorWinHttp final : public JScriptProcessorBase
{
public:
    explicit JScriptProcessorWinHttp(bool enabled);
    ~JScriptProcessorWinHttp() override;

    void start(jscheduler::IScheduler& scheduler) override;
    void cancel() override;

private:
    // The task's listener: held by the task weakly, so that a processor that
    // has gone is never called.
    class TaskListener;

    void _succeeded(const QvString& proxies);
    void _failed(const QvResult& result);
    void _end(bool complete);

    const bool _enabled;
    jscheduler::IScheduler* _scheduler = nullptr;
    std::shared_ptr<JWinHttpTask> _task;
    std::shared_ptr<TaskListener> _taskListener;
};

} // namespace sockets::jinet
