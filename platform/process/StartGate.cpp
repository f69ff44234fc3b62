/*
 * Sends the single byte that lets a suspended child run, at most once: the gate is closed after
 * any send attempt, so a later resume finds it invalid and reports a count of 0.
 */
#include "platform/process/StartGate.h"

#include "platform/process/ProcessErrors.h"

#include <sys/socket.h>

#include <cerrno>

namespace platform::process {

StartGate::StartGate(UniqueFd gate) : _gate(std::move(gate)) {}

std::uint32_t StartGate::resume(std::uint32_t& previousSuspendCount)
{
    std::lock_guard guard(_lock);
    if (!_gate.valid()) {
        previousSuspendCount = 0;
        return kErrorSuccess;
    }
    const char go = 1;
    ssize_t sent;
    do {
        sent = ::send(_gate.get(), &go, 1, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    // errno is saved before reset, because the close inside reset may change it.
    const int error = errno;
    _gate.reset();
    if (sent == 1) {
        previousSuspendCount = 1;
        return kErrorSuccess;
    }
    if (error == EPIPE || error == ECONNRESET) {
        previousSuspendCount = 0;  // the child ended while it waited
        return kErrorSuccess;
    }
    return processErrorFromErrno(error);
}

}  // namespace platform::process
