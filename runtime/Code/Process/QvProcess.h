#pragma once
// A process as the process manager hands it out: QvWinProcess for a process
// that it launched or opened, QvCurrentProcess for this process. Operations
// answer a QvResult unless said otherwise; what each implementation answers is
// documented with it.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

class QvSync;

class QvProcess
{
public:
    QvProcess() = default;
    virtual ~QvProcess() = default;
    QvProcess(const QvProcess&) = delete;
    QvProcess& operator=(const QvProcess&) = delete;

    // Lets a process created suspended run its program.
    virtual QvResult resume() = 0;
    virtual uint32 getProcessId() const = 0;
    virtual QvResult getSessionId(uint32& sessionId) = 0;
    // eYes or eNo.
    virtual QvResult isInCurrentSession() = 0;
    // eYes or eNo.
    virtual QvResult isLocalSystem() = 0;
    // eYes or eNo.
    virtual QvResult isAdmin() = 0;
    // An object that waits signal once the process has ended.
    virtual QvResult getWaitObject(std::shared_ptr<QvSync>& waitObject) = 0;
    // eNoError once the process has ended, eTimeout when it still runs after
    // milliseconds (0xFFFFFFFF: no limit).
    virtual QvResult wait(uint32 milliseconds) = 0;
    // Ends the process with the exit code and waits for its end.
    virtual QvResult terminate(uint32 exitCode) = 0;
    virtual QvResult terminate() = 0;
    // The exit code of an ended process; eStillRunning (out unchanged) while
    // it runs.
    virtual QvResult getExitCode(uint32& exitCode) = 0;
    virtual QvResult getThreadCount(uint32& count) = 0;
};
