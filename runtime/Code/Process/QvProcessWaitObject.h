#pragma once
// A process as a QvSync: signalled once the process has ended, for
// QvSync::waitForMany next to events, mutexes and threads. It holds its own
// duplicate of the process handle, closed when it goes.

#include "platform/process/ProcessHandle.h"
#include "runtime/Shared/Threads/QvSync.h"

class QvProcessWaitObject : public QvSync
{
public:
    // Answers eNoError and the object; the Win32 error result of
    // "DuplicateHandle" for a null handle or when it cannot be made.
    static QvResult create(const platform::process::ProcessHandle& process,
                           std::shared_ptr<QvProcessWaitObject>& waitObject);

    explicit QvProcessWaitObject(Handle handle);
};
