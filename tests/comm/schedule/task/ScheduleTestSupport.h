#pragma once
// Injected clocks of the schedule tests: the performance counter that measures
// iteration budgets, and the platform time of the calling thread.

#include <cstdint>
#include <memory>

#include "comm/time/ITimeProvider.h"
#include "comm/time/PlatformTime.h"
#include "platform/time/Clocks.h"

namespace qvtest {

// The performance counter in microseconds, moved by the test.
class ScheduleTestCounter
{
public:
    ScheduleTestCounter()
    {
        platform::time::setPerformanceCounterSourceForTesting(
            [this](std::int64_t& counter) {
                counter = value;
                return true;
            },
            1000000);
    }
    ~ScheduleTestCounter() { platform::time::setPerformanceCounterSourceForTesting(nullptr, 0); }
    ScheduleTestCounter(const ScheduleTestCounter&) = delete;
    ScheduleTestCounter& operator=(const ScheduleTestCounter&) = delete;

    std::int64_t value = 1000000;
};

// The calling thread's platform time, set by the test.
class ScheduleTestClock
{
public:
    explicit ScheduleTestClock(int64 start) : _provider(std::make_shared<Provider>(start))
    {
        _previous = comm::time::exchangeThreadTimeProvider(_provider);
    }
    ~ScheduleTestClock() { comm::time::exchangeThreadTimeProvider(_previous); }
    ScheduleTestClock(const ScheduleTestClock&) = delete;
    ScheduleTestClock& operator=(const ScheduleTestClock&) = delete;

    void set(int64 now) { _provider->value = now; }
    int64 now() const { return _provider->value; }

private:
    struct Provider : comm::time::ITimeProvider
    {
        explicit Provider(int64 start) : value(start) {}
        int64 now() override { return value; }
        int64 resync() override { return value; }
        int64 value;
    };
    std::shared_ptr<Provider> _provider;
    std::shared_ptr<comm::time::ITimeProvider> _previous;
};

} // namespace qvtest
