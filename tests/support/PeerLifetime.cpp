/*
 * Bounds every wait of a peer by one deadline fixed at construction and a stop pipe. stop() writes
 * a byte that is never read, so the read end stays readable for every later poll. All waits go
 * through waitUntil, which polls the stop end plus an optional descriptor until the earlier of its
 * own limit and the deadline.
 */
#include "tests/support/PeerLifetime.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace qvtest {

PeerLifetime::PeerLifetime(std::chrono::milliseconds lifetime)
    : _deadline(std::chrono::steady_clock::now() + lifetime)
{
    int ends[2];
    // Non-blocking so that stop() never blocks on a full pipe.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("pipe2 failed for a peer's stop signal");
    }
    _stopRead = ends[0];
    _stopWrite = ends[1];
}

PeerLifetime::~PeerLifetime()
{
    close(_stopRead);
    close(_stopWrite);
}

void PeerLifetime::stop()
{
    const char wake = 1;
    // The pipe is never drained: one byte keeps it readable for every waiter;
    // a full pipe (EAGAIN) already is.
    [[maybe_unused]] ssize_t written = write(_stopWrite, &wake, 1);
}

bool PeerLifetime::over() const
{
    // With until equal to now the poll does not block: false comes from the stop byte or a passed
    // deadline, else true, so over() is false.
    return !waitUntil(-1, 0, std::chrono::steady_clock::now());
}

bool PeerLifetime::waitFor(int descriptor, short events) const
{
    return waitUntil(descriptor, events, _deadline);
}

bool PeerLifetime::waitFor(int descriptor, short events, std::chrono::milliseconds timeout) const
{
    return waitUntil(descriptor, events, std::chrono::steady_clock::now() + timeout);
}

bool PeerLifetime::pause(std::chrono::milliseconds duration) const
{
    const auto until = std::chrono::steady_clock::now() + duration;
    // A pause that would reach past the deadline sleeps only until the deadline and answers false.
    if (until > _deadline) {
        waitUntil(-1, 0, _deadline);
        return false;
    }
    return waitUntil(-1, 0, until) && std::chrono::steady_clock::now() < _deadline;
}

// With descriptor -1 only the stop signal is watched: true then means that
// until passed without a stop.
bool PeerLifetime::waitUntil(int descriptor, short events, std::chrono::steady_clock::time_point until) const
{
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        // Rounding up makes 0.3 ms left a 1 ms poll rather than a 0 ms busy loop; the clamp to 60
        // seconds keeps the timeout in an int, and the loop recomputes.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(std::min(until, _deadline) - now);
        pollfd watched[2] = {{_stopRead, POLLIN, 0}, {descriptor, events, 0}};
        const int count = descriptor >= 0 ? 2 : 1;
        const int timeout = static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
        const int ready = poll(watched, count, timeout);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // The stop is checked first, so a stopped life answers false even when the descriptor is
        // ready too.
        if (watched[0].revents != 0) {
            return false;
        }
        if (descriptor >= 0 && watched[1].revents != 0) {
            return true;
        }
        // The deadline is checked before until, so when both have passed the answer is false.
        if (std::chrono::steady_clock::now() >= _deadline) {
            return false;
        }
        if (std::chrono::steady_clock::now() >= until) {
            // A descriptor wait that reaches until without readiness answers false; over() then
            // tells the caller whether the life ended.
            return descriptor < 0;
        }
    }
}

}  // namespace qvtest
