/*
 * Tracks the current and previous connection status, with the time the current one was entered.
 */
#include "comm/transport/rpc/ConnectStatus.h"

#include "comm/time/PlatformTime.h"

namespace comm::transport::rpc {

ConnectStatus::ConnectStatus(const std::array<int32, kHeldStatuses>& holdMilliseconds, int32 initial)
    : _current(initial),
      _previous(initial),
      _enteredAt(comm::time::nowMilliseconds()),
      _holdMilliseconds(holdMilliseconds)
{
}

bool ConnectStatus::holdElapsed() const
{
    // Statuses outside 0 to 2 have no hold time and count as held at once.
    if (_current < 0 || _current >= kHeldStatuses) return true;
    return comm::time::nowMilliseconds() - _enteredAt >= _holdMilliseconds[static_cast<size_t>(_current)];
}

void ConnectStatus::set(int32 status)
{
    // Setting the same status again keeps its entry time, so its hold keeps running.
    if (status == _current) return;
    // A status left before its hold elapsed is not remembered; for example, with a 500 ms hold,
    // moving from 0 to 1 after 300 ms leaves previous unchanged.
    if (holdElapsed()) _previous = _current;
    _current = status;
    _enteredAt = comm::time::nowMilliseconds();
}

} // namespace comm::transport::rpc
