#pragma once
// The monotonic counter in microseconds (QvTime::getMonotonicMicroseconds), and
// PerformanceTimer, a stopwatch over a time source.
//
// Where the counter falls back to the 32-bit millisecond tick count (decided once
// per process by the test the runtime uses; never on Linux, but a source may say
// so), a reading below the earlier one is taken as a wrap of the tick count.

#include "comm/time/MicrosecondTimeSource.h"

namespace comm::time {

class QvCounterSource : public MicrosecondTimeSource
{
public:
    // One wrap of the 32-bit millisecond tick count, in microseconds.
    static constexpr int64 kTickWrapMicroseconds = (int64{1} << 32) * 1000;

    int64 now() const override;
    int64 elapsed(int64 since) const override;
    // Whether readings come from the platform's monotonic clock itself, not
    // from the tick count or a source a test put in its place.
    bool readsMonotonicClock() const;

protected:
    // Whether readings come from the tick count.
    virtual bool runsOnTickCount() const;
};

// A stopwatch: started at construction when asked, restarted and stopped on
// demand; elapsedSinceStart is 0 while stopped or when the source went back.
template <typename SourceT>
class PerformanceTimer : public SourceT
{
public:
    explicit PerformanceTimer(bool start = true)
    {
        if (start) restart();
    }

    int64 restart()
    {
        _start = this->now();
        return _start;
    }
    void stop() { _start = -1; }
    int64 elapsedSinceStart() const
    {
        if (_start < 0) return 0;
        const int64 span = this->elapsed(_start);
        return span > 0 ? this->toMicroseconds(span) : 0;
    }

private:
    int64 _start = -1;
};

} // namespace comm::time
