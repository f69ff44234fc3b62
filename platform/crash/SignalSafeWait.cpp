/*
 * Waits on and wakes a 32-bit atomic word by calling the futex system call directly, with no lock
 * or allocation, and restores errno around each call so the interrupted code sees it unchanged.
 */
#include "platform/crash/SignalSafeWait.h"

#include <cerrno>
#include <ctime>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::crash {
namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "a futex needs a plain 32-bit word");

long futex(const std::atomic<uint32_t>& word, int operation, uint32_t value, const timespec* timeout)
{
    return ::syscall(SYS_futex, const_cast<std::atomic<uint32_t>*>(&word), operation | FUTEX_PRIVATE_FLAG, value,
                     timeout, nullptr, 0);
}

} // namespace

int64_t monotonicMilliseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool waitWhileEqual(const std::atomic<uint32_t>& word, uint32_t expected, int64_t timeoutMs)
{
    const int savedErrno = errno;
    // A negative timeout waits without limit; the deadline uses the monotonic clock, so changes to
    // the wall clock do not move it.
    const int64_t deadline = timeoutMs >= 0 ? monotonicMilliseconds() + timeoutMs : 0;
    bool changed = true;
    while (word.load(std::memory_order_acquire) == expected) {
        timespec remaining{};
        const timespec* timeout = nullptr;
        if (timeoutMs >= 0) {
            const int64_t left = deadline - monotonicMilliseconds();
            if (left <= 0) {
                changed = false;
                break;
            }
            remaining.tv_sec = static_cast<time_t>(left / 1000);
            // FUTEX_WAIT takes a relative timeout, so the time left is converted on each pass:
            // 1500 ms left gives 1 s and 500000000 ns.
            remaining.tv_nsec = static_cast<long>(left % 1000) * 1000000;
            timeout = &remaining;
        }
        // The result is ignored because the loop rereads the word: an interruption, a spurious
        // wake, a timeout or a value that changed before the call all end at the same check.
        futex(word, FUTEX_WAIT, expected, timeout);
    }
    errno = savedErrno;
    return changed;
}

void wakeAll(const std::atomic<uint32_t>& word)
{
    const int savedErrno = errno;
    futex(word, FUTEX_WAKE, INT32_MAX, nullptr);
    errno = savedErrno;
}

} // namespace platform::crash
