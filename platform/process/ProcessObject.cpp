#include "platform/process/ProcessObject.h"

#include "platform/process/ExitStatus.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <system_error>
#include <thread>
#include <unordered_map>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace platform::process {

namespace {

// The live objects of our own children by id, so that OpenProcess of a child
// reaches the object that knows its termination code.
struct ChildTable {
    std::mutex lock;
    std::unordered_map<std::uint32_t, std::weak_ptr<ProcessObject>> children;
};

ChildTable& childTable()
{
    // Never destroyed: handles held by static objects may go after it would.
    static ChildTable* table = new ChildTable;
    return *table;
}

int openPidfd(std::uint32_t processId)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0));
}

// poll's time-out for the part of a wait that is left; kInfinite stays -1.
int pollTimeout(std::uint32_t milliseconds, std::chrono::steady_clock::time_point deadline)
{
    if (milliseconds == kInfinite) {
        return -1;
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
        return 0;
    }
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

}  // namespace

std::shared_ptr<ProcessObject> ProcessObject::adoptChild(std::uint32_t processId, UniqueFd pidfd)
{
    auto object = std::make_shared<ProcessObject>(processId, std::move(pidfd), true);
    ChildTable& table = childTable();
    std::lock_guard guard(table.lock);
    table.children[processId] = object;
    return object;
}

std::uint32_t ProcessObject::open(std::uint32_t processId, std::shared_ptr<ProcessObject>& object)
{
    if (processId == 0 || processId > static_cast<std::uint32_t>(INT_MAX)) {
        return kErrorInvalidParameter;
    }
    {
        ChildTable& table = childTable();
        std::lock_guard guard(table.lock);
        if (auto found = table.children.find(processId); found != table.children.end()) {
            if (auto child = found->second.lock()) {
                object = std::move(child);
                return kErrorSuccess;
            }
        }
    }
    UniqueFd pidfd(openPidfd(processId));
    if (!pidfd.valid()) {
        // A thread id that is not a process id gives EINVAL: no such process.
        return processErrorFromErrno(errno);
    }
    object = std::make_shared<ProcessObject>(processId, std::move(pidfd), false);
    return kErrorSuccess;
}

ProcessObject::ProcessObject(std::uint32_t processId, UniqueFd pidfd, bool isChild)
    : _processId(processId), _pidfd(std::move(pidfd)), _isChild(isChild)
{
}

ProcessObject::~ProcessObject()
{
    if (!_isChild) {
        return;
    }
    {
        ChildTable& table = childTable();
        std::lock_guard guard(table.lock);
        // A newer child may hold the id when someone else reaped ours.
        if (auto found = table.children.find(_processId); found != table.children.end() && found->second.expired()) {
            table.children.erase(found);
        }
    }
    _reapChild();
}

ProcessWaitResult ProcessObject::wait(std::uint32_t milliseconds) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        pollfd entry{_pidfd.get(), POLLIN, 0};
        int ready = ::poll(&entry, 1, pollTimeout(milliseconds, deadline));
        if (ready > 0) {
            return {kWaitObject0, kErrorSuccess};
        }
        if (ready < 0 && errno != EINTR) {
            return {kWaitFailed, processErrorFromErrno(errno)};
        }
        if (ready == 0 && pollTimeout(milliseconds, deadline) == 0) {
            return {kWaitTimeout, kErrorSuccess};
        }
    }
}

std::uint32_t ProcessObject::terminate(std::uint32_t exitCode)
{
    std::lock_guard guard(_lock);
    if (_hasEnded()) {
        return kErrorAccessDenied;
    }
    const bool firstRequest = !_terminationCode.has_value();
    if (firstRequest) {
        _terminationCode = exitCode;
    }
    if (::syscall(SYS_pidfd_send_signal, _pidfd.get(), SIGKILL, nullptr, 0) != 0) {
        int error = errno;
        if (firstRequest) {
            _terminationCode.reset();
        }
        // ESRCH: it ended after the test above.
        return error == ESRCH ? kErrorAccessDenied : processErrorFromErrno(error);
    }
    return kErrorSuccess;
}

std::uint32_t ProcessObject::getExitCode(std::uint32_t& exitCode)
{
    std::lock_guard guard(_lock);
    if (!_exitCode.has_value() && _isChild && !_childEndLost) {
        if (std::uint32_t error = _readChildEnd(); error != kErrorSuccess) {
            return error;
        }
    }
    if (!_exitCode.has_value()) {
        if (!_hasEnded()) {
            exitCode = kStillActive;
            return kErrorSuccess;
        }
        if (!_terminationCode.has_value()) {
            return kErrorNotSupported;
        }
        _exitCode = _terminationCode;
    }
    exitCode = *_exitCode;
    return kErrorSuccess;
}

bool ProcessObject::_hasEnded() const
{
    pollfd entry{_pidfd.get(), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, 0);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

std::uint32_t ProcessObject::_readChildEnd()
{
    siginfo_t info{};
    if (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(_pidfd.get()), &info,
                 WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno == ECHILD) {
            // Reaped by someone else (or SIGCHLD is ignored): its end is lost,
            // and it is treated like a process that is not ours.
            _childEndLost = true;
            return kErrorSuccess;
        }
        return processErrorFromErrno(errno);
    }
    if (info.si_pid != 0) {
        _exitCode = exitCodeOfEndedChild(info.si_code, info.si_status, _terminationCode);
    }
    return kErrorSuccess;
}

void ProcessObject::_reapChild()
{
    siginfo_t info{};
    int result;
    do {
        result = ::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(_pidfd.get()), &info, WEXITED | WNOHANG);
    } while (result != 0 && errno == EINTR);
    if (result != 0 || info.si_pid != 0) {
        return;  // reaped now, or not ours to reap
    }
    // Still running: a Windows process outlives its handles. A thread waits
    // for its end, so that it does not linger as a zombie.
    try {
        std::thread([pidfd = std::move(_pidfd)]() {
            siginfo_t ended{};
            while (::waitid(static_cast<idtype_t>(P_PIDFD), static_cast<id_t>(pidfd.get()), &ended, WEXITED) != 0 &&
                   errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child stays a zombie until this process ends.
    }
}

}  // namespace platform::process
