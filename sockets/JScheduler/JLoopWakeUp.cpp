/*
 * Wraps a non-blocking eventfd. wake adds one to its counter and drain reads the counter back to
 * zero. A failed eventfd leaves the handle invalid, and then both calls do nothing.
 */
#include "sockets/JScheduler/JLoopWakeUp.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace sockets::jscheduler {

// With EFD_NONBLOCK, a drain with nothing pending returns at once instead of blocking the loop.
JLoopWakeUp::JLoopWakeUp() : _handle(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    // Any negative result is normalised to kInvalidSocket, the only value the other methods check.
    if (_handle < 0) _handle = platform::net::kInvalidSocket;
}

JLoopWakeUp::~JLoopWakeUp()
{
    if (_handle != platform::net::kInvalidSocket) ::close(_handle);
}

void JLoopWakeUp::wake()
{
    if (_handle == platform::net::kInvalidSocket) return;
    const std::uint64_t one = 1;
    // A full counter (EAGAIN) is already readable: the wake is not lost.
    [[maybe_unused]] const ssize_t written = ::write(_handle, &one, sizeof one);
}

void JLoopWakeUp::drain()
{
    if (_handle == platform::net::kInvalidSocket) return;
    std::uint64_t count = 0;
    // Reading an eventfd that lacks EFD_SEMAPHORE returns the whole count and resets it to zero.
    // If the counter is already zero, the read fails with EAGAIN, which is ignored.
    [[maybe_unused]] const ssize_t read = ::read(_handle, &count, sizeof count);
}

} // namespace sockets::jscheduler
