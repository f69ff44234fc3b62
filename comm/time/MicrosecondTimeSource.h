#pragma once
// The system clock in microseconds since 1970-01-01 UTC. It can be set back, so
// elapsed() may be negative. Readings are virtual so that tests can inject a
// clock of their own.

#include "comm/time/ITimeSource.h"

namespace comm::time {

class MicrosecondTimeSource : public ITimeSource
{
public:
    MicrosecondTimeSource();

    int64 now() const override;
    int64 elapsed(int64 since) const override;
    bool isJump(int64 span) const override { return span >= _jumpThreshold; }
    int64 toMicroseconds(int64 value) const override { return value; }

private:
    int64 _jumpThreshold;
};

} // namespace comm::time
