#pragma once
// A clock read by the time provider: its reading, the span since an earlier
// reading, whether a forward span is a jump, and its unit in microseconds.

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::time {

class ITimeSource
{
public:
    virtual ~ITimeSource() = default;
    virtual int64 now() const = 0;
    // The current reading minus since; negative when the clock went back.
    virtual int64 elapsed(int64 since) const = 0;
    // True for a span of at least the source's jump threshold (kTimeJumpThreshold).
    virtual bool isJump(int64 span) const = 0;
    // A value of the source's unit in microseconds.
    virtual int64 toMicroseconds(int64 value) const = 0;
};

} // namespace comm::time
