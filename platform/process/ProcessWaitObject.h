#pragma once
// A process as a kernel object: signalled once the process has ended, so that
// a process handle can take part in a wait on several objects (Wait.h) next
// to events, mutexes and threads, as a duplicated Win32 process handle can.
//
// The end of a process is seen on its pidfd, which no kernel-object state
// change announces; a watcher thread of the object waits on it and wakes the
// object's waiters. The thread is stopped and joined when the object goes.

#include "platform/process/ProcessHandle.h"
#include "platform/process/UniqueFd.h"
#include "platform/sync/KernelObject.h"

#include <cstdint>
#include <memory>
#include <thread>

namespace platform::process {

class ProcessWaitObject final : public sync::KernelObject {
    struct ConstructionKey {};

public:
    // DuplicateHandle with SYNCHRONIZE: an object over a copy of the handle.
    // Answers kErrorSuccess, kErrorInvalidHandle for a null handle, or the
    // Win32 error of a watcher that could not be started.
    static std::uint32_t create(const ProcessHandle& process, std::shared_ptr<ProcessWaitObject>& object);

    // Only create can make one.
    ProcessWaitObject(ConstructionKey, ProcessHandle process, UniqueFd stopSignal);
    ~ProcessWaitObject() override;

    std::uint32_t processId() const { return _process.processId(); }

protected:
    bool _isSignalledFor(std::uint32_t threadId) const override;
    // A process stays signalled: waiting on it consumes nothing.
    bool _acquireFor(std::uint32_t threadId) override;

private:
    // The watcher thread's body: returns when the process has ended (after
    // waking the waiters) or when the object is going.
    void _watch();

    const ProcessHandle _process;
    UniqueFd _stopSignal;    // an eventfd; written once by the destructor
    bool _ended = false;     // guarded by _stateLock
    std::thread _watcher;
};

}  // namespace platform::process
