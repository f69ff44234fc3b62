#pragma once
// A process that the manager launched or opened: its handle and, for a
// launched one, its primary-thread gate (what resume acts on). Holds the
// manager alive.

#include <memory>

#include "platform/process/ProcessHandle.h"
#include "platform/process/StartGate.h"
#include "runtime/Code/Process/QvProcess.h"
#include "runtime/Shared/Threads/QvCriticalSection.h"

class QvWinProcessManager;

class QvWinProcess : public QvProcess
{
public:
    // primaryThread is null for an opened process. The creation status
    // (getCreationStatus) is eBadParameter when the id is 0 or above the
    // int32 range or the handle is null.
    QvWinProcess(std::shared_ptr<QvWinProcessManager> manager, uint32 processId,
                 platform::process::ProcessHandle process,
                 std::unique_ptr<platform::process::StartGate> primaryThread, bool suspended);
    // Closes the gate (a child that was never resumed ends without running
    // its program) and the handle.
    ~QvWinProcess() override;

    const QvResult& getCreationStatus() const { return _creationStatus; }

    // Once only, for a process created suspended: eNoError when the child was
    // let run; eBadStatus when it was not created suspended or was resumed
    // already; the Win32 error result of "ResumeThread".
    QvResult resume() override;
    uint32 getProcessId() const override { return _processId; }
    QvResult getSessionId(uint32& sessionId) override;
    QvResult isInCurrentSession() override;
    QvResult isLocalSystem() override;
    QvResult isAdmin() override;
    QvResult getWaitObject(std::shared_ptr<QvSync>& waitObject) override;
    // eNoError, eTimeout, or the Win32 error result of "WaitForSingleObject".
    QvResult wait(uint32 milliseconds) override;
    // Failures of "TerminateProcess"; then the answer of an unlimited wait.
    // Linux cannot give a killed process an exit code: the code given here is
    // recorded and reported by getExitCode.
    QvResult terminate(uint32 exitCode) override;
    QvResult terminate() override;
    // The exit code: the child's exit status, 128 + the signal number for a
    // child ended by a signal, or the code given to terminate. eStillRunning
    // while it runs; failures of "GetExitCodeProcess".
    QvResult getExitCode(uint32& exitCode) override;
    QvResult getThreadCount(uint32& count) override;

    const platform::process::ProcessHandle& getHandle() const { return _process; }

    // The answer of WaitForSingleObject on a process handle: eNoError when it
    // was signalled, eTimeout, the Win32 error result of "WaitForSingleObject"
    // for a failed wait, eUnexpected for anything else.
    static QvResult resultOfWait(const platform::process::ProcessWaitResult& waited, const char* file, int32 line,
                                 const char* function);

private:
    QvResult _creationStatus;
    std::shared_ptr<QvWinProcessManager> _manager;
    uint32 _processId;
    platform::process::ProcessHandle _process;
    std::unique_ptr<platform::process::StartGate> _primaryThread;
    QvCriticalSection _section;
    bool _suspended;  // guarded by _section
};
