#pragma once
// The process object behind every ProcessHandle (see ProcessHandle.h for the
// Windows behaviour it gives). Not used outside platform/process.

#include "platform/process/ProcessHandle.h"
#include "platform/process/UniqueFd.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace platform::process {

class ProcessObject {
public:
    // The object of a child just forked by this process; it becomes the one
    // that openProcess gives for that id while it lives.
    static std::shared_ptr<ProcessObject> adoptChild(std::uint32_t processId, UniqueFd pidfd);

    // OpenProcess (ProcessHandle.h).
    static std::uint32_t open(std::uint32_t processId, std::shared_ptr<ProcessObject>& object);

    ProcessObject(std::uint32_t processId, UniqueFd pidfd, bool isChild);
    ~ProcessObject();

    ProcessObject(const ProcessObject&) = delete;
    ProcessObject& operator=(const ProcessObject&) = delete;

    std::uint32_t processId() const { return _processId; }
    int pidfd() const { return _pidfd.get(); }

    ProcessWaitResult wait(std::uint32_t milliseconds) const;
    std::uint32_t terminate(std::uint32_t exitCode);
    std::uint32_t getExitCode(std::uint32_t& exitCode);

private:
    // True once the process has ended (the pidfd is readable).
    bool _hasEnded() const;
    // For a child: reads its end without reaping it, so that its id stays
    // reserved. Sets _exitCode when it has ended; answers a Win32 error.
    std::uint32_t _readChildEnd();
    // Reaps an ended child now, or leaves the wait to a thread of its own.
    void _reapChild();

    const std::uint32_t _processId;
    UniqueFd _pidfd;
    const bool _isChild;

    std::mutex _lock;
    bool _childEndLost = false;                     // guarded by _lock
    std::optional<std::uint32_t> _terminationCode;  // guarded by _lock
    std::optional<std::uint32_t> _exitCode;         // guarded by _lock
};

}  // namespace platform::process
