#include "platform/time/Clocks.h"

#include <time.h>

#include <atomic>
#include <mutex>

namespace platform::time {

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1000000000;

// A source is read under the lock; its flag, written under the lock beside
// it, lets the common case (the real clock) skip the lock on every reading.
template <typename Source>
struct ReplaceableSource
{
    Source source;
    std::atomic<bool> replaced{false};
};

struct ClockSources
{
    std::mutex lock;
    ReplaceableSource<std::function<std::uint32_t()>> tick;
    ReplaceableSource<std::function<std::uint64_t()>> systemTime;
    ReplaceableSource<std::function<bool(std::int64_t&)>> performanceCounter;
    // Written under the lock beside the counter source; read without it, as the
    // budget of every scheduler turn reads the counter after each task.
    std::atomic<std::int64_t> performanceFrequency{kNanosecondsPerSecond};
};

// Never destroyed: clocks are read until the very end of the process.
ClockSources& sources()
{
    static ClockSources* clockSources = new ClockSources;
    return *clockSources;
}

// The replaced source, or an empty one for the real clock.
template <typename Source>
Source copyOf(const ReplaceableSource<Source>& replaceable)
{
    if (!replaceable.replaced.load(std::memory_order_acquire)) return {};
    std::lock_guard guard(sources().lock);
    return replaceable.source;
}

template <typename Source>
void replace(ReplaceableSource<Source>& replaceable, Source source)
{
    replaceable.replaced.store(static_cast<bool>(source), std::memory_order_release);
    replaceable.source = std::move(source);
}

std::int64_t monotonicNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
}

}  // namespace

std::uint32_t tickCount()
{
    if (auto source = copyOf(sources().tick)) return source();
    // The low 32 bits of the millisecond count: the same wrap as GetTickCount.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(monotonicNanoseconds() / 1000000));
}

std::uint64_t systemTimeAsFileTime()
{
    if (auto source = copyOf(sources().systemTime)) return source();
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Clocks set before 1970 would give negative seconds: the FILETIME stays
    // correct for them as long as it is not before 1601.
    const std::int64_t units = static_cast<std::int64_t>(now.tv_sec) * 10000000 + now.tv_nsec / 100;
    return kFileTimeOfUnixEpoch + static_cast<std::uint64_t>(units);
}

bool queryPerformanceCounter(std::int64_t& counter)
{
    if (auto source = copyOf(sources().performanceCounter)) return source(counter);
    counter = monotonicNanoseconds();
    return true;
}

bool queryRealPerformanceCounter(std::int64_t& nanoseconds)
{
    if (!performanceCounterIsReal()) return false;
    nanoseconds = monotonicNanoseconds();
    return true;
}

bool performanceCounterIsReal()
{
    return !sources().performanceCounter.replaced.load(std::memory_order_acquire);
}

bool queryPerformanceFrequency(std::int64_t& frequency)
{
    frequency = sources().performanceFrequency.load(std::memory_order_acquire);
    return frequency != 0;
}

void setTickSourceForTesting(std::function<std::uint32_t()> source)
{
    std::lock_guard guard(sources().lock);
    replace(sources().tick, std::move(source));
}

void setSystemTimeSourceForTesting(std::function<std::uint64_t()> source)
{
    std::lock_guard guard(sources().lock);
    replace(sources().systemTime, std::move(source));
}

void setPerformanceCounterSourceForTesting(std::function<bool(std::int64_t&)> source,
                                           std::int64_t frequency)
{
    std::lock_guard guard(sources().lock);
    sources().performanceFrequency.store(source ? frequency : kNanosecondsPerSecond, std::memory_order_release);
    replace(sources().performanceCounter, std::move(source));
}

}  // namespace platform::time
