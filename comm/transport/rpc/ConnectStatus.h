#pragma once
// The connection status of a neighbour (0, 1 and 2 are used), with a hold
// time per status: a status that has lasted its hold time is remembered as the
// previous one when the next is set. Times are milliseconds of the platform
// clock.

#include <array>

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::transport::rpc {

class ConnectStatus
{
public:
    static constexpr int32 kHeldStatuses = 3;

    // The initial status (current and previous) entered now.
    explicit ConnectStatus(const std::array<int32, kHeldStatuses>& holdMilliseconds = {}, int32 initial = 0);

    int32 current() const { return _current; }
    int32 previous() const { return _previous; }
    int64 enteredAt() const { return _enteredAt; }
    // For status 0, 1 or 2 whether it has lasted its hold time; true for others.
    bool holdElapsed() const;
    // Nothing when the status is the current one; else the current becomes the
    // previous one if it has lasted its hold time, and the new one is entered now.
    void set(int32 status);

private:
    int32 _current = 0;
    int32 _previous = 0;
    int64 _enteredAt;
    std::array<int32, kHeldStatuses> _holdMilliseconds;
};

} // namespace comm::transport::rpc
