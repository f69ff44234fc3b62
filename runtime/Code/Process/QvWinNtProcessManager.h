#pragma once
// The process manager as it is made: sessions, tokens (LocalSystem and
// administrator questions), the creator choice, this process's object and
// its environment. Hold it in a std::shared_ptr (launches and process objects
// need one to keep the manager alive); a manager not held so answers
// ePreconditionFailed to the operations that make process objects.

#include <memory>
#include <mutex>

#include "runtime/Code/Process/QvWinProcessManager.h"

class QvWinNtProcessManager : public QvWinProcessManager
{
public:
    // Reads the current process id and its session id.
    QvWinNtProcessManager();

    uint32 getCurrentProcessId() const override { return _currentProcessId; }
    QvResult getCurrentEnvironment(std::shared_ptr<QvProcessEnvironment>& environment) override;
    QvResult getCurrentProcess(ProcessPointer& process) override;
    QvResult isInCurrentSession(uint32 processId) override;

    QvResult createCurrentProcessObject(ProcessPointer& process) override;
    QvResult getSessionIdOfProcess(uint32 processId, uint32& sessionId) override;
    // Failures are the Win32 error result of "OpenProcessToken".
    QvResult isLocalSystemProcess(const ProcessHandle& process) override;
    QvResult isAdminProcess(const ProcessHandle& process) override;
    QvResult chooseCreatorForCurrentSession(std::unique_ptr<QvProcessCreator>& creator) override;
    QvResult chooseCreatorForSession(std::unique_ptr<QvProcessCreator>& creator, uint32 sessionId,
                                     bool asUser) override;

private:
    // This process's session: read at construction, again when that failed.
    QvResult _currentSessionId(uint32& sessionId);

    const uint32 _currentProcessId;
    std::mutex _currentProcessLock;
    std::weak_ptr<QvProcess> _currentProcess;  // guarded by _currentProcessLock
    int64 _sessionId = -1;                     // -1: could not be read
};
