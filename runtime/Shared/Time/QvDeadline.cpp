/*
 * Holds a state and a due tick, read against a shared tick clock. reset picks the state from the
 * sign of the milliseconds. The queries read the clock on each call, so a timed deadline expires
 * without any further call.
 */
#include "runtime/Shared/Time/QvDeadline.h"

#include <utility>

QvDeadline::QvDeadline() : _clock(QvTickClock::system()) {}

QvDeadline::QvDeadline(int32 milliseconds) : QvDeadline(milliseconds, nullptr) {}

QvDeadline::QvDeadline(int32 milliseconds, std::shared_ptr<QvTickClock> clock)
    : _clock(clock ? std::move(clock) : QvTickClock::system())
{
    reset(milliseconds);
}

void QvDeadline::reset(int32 milliseconds)
{
    if (milliseconds > 0) {
        // Unsigned addition: the due tick wraps with the tick count.
        _dueTick = static_cast<int32>(_clock->getTickCount() + static_cast<uint32>(milliseconds));
        _state = kTimed;
    } else {
        _state = milliseconds < 0 ? kInfinite : kExpired;
    }
}

int32 QvDeadline::getRemainingMs() const
{
    switch (_state) {
    case kInfinite: return -1;
    case kTimed: {
        // Example: armed at tick 0xFFFFFFF0 for 21 ms, the due tick wraps to 5. At tick
        // 0xFFFFFFFA, 5 minus the tick is 11 ms left. Past the due tick the difference is negative
        // and is clamped to 0.
        const auto difference =
            static_cast<int32>(static_cast<uint32>(_dueTick) - _clock->getTickCount());
        return difference > 0 ? difference : 0;
    }
    default: return 0;
    }
}

int32 QvDeadline::limitTo(int32 milliseconds) const
{
    switch (_state) {
    case kInfinite: return milliseconds;
    case kTimed: {
        const int32 remaining = getRemainingMs();
        // The comparison is signed, so a timed deadline given -1 returns -1, not the time left.
        return remaining < milliseconds ? remaining : milliseconds;
    }
    default: return 0;
    }
}

bool QvDeadline::isExpired() const
{
    switch (_state) {
    case kInfinite: return false;
    case kTimed: return getRemainingMs() == 0;
    default: return true;
    }
}
