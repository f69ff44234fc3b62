#pragma once
// This process as a process object. What only makes sense for another process
// (resume, wait, exit code, terminating by default) answers eCurrentProcess
// (3501); terminating with an exit code answers eNotImplemented.

#include <memory>

#include "platform/process/ProcessHandle.h"
#include "runtime/Code/Process/QvProcess.h"

class QvWinProcessManager;

class QvCurrentProcess : public QvProcess
{
public:
    QvCurrentProcess(uint32 processId, std::shared_ptr<QvWinProcessManager> manager);

    QvResult resume() override;
    uint32 getProcessId() const override { return _processId; }
    QvResult getSessionId(uint32& sessionId) override;
    // Always eYes.
    QvResult isInCurrentSession() override;
    QvResult isLocalSystem() override;
    QvResult isAdmin() override;
    QvResult getWaitObject(std::shared_ptr<QvSync>& waitObject) override;
    QvResult wait(uint32 milliseconds) override;
    QvResult terminate(uint32 exitCode) override;
    QvResult terminate() override;
    QvResult getExitCode(uint32& exitCode) override;
    QvResult getThreadCount(uint32& count) override;

private:
    // A handle on this process, which the token questions take.
    static QvResult _openSelf(platform::process::ProcessHandle& handle, uint32 processId);

    uint32 _processId;
    std::shared_ptr<QvWinProcessManager> _manager;
};
