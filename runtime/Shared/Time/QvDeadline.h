#pragma once
// A time-out armed with a number of milliseconds that answers how much of it is
// left. Positive: timed; negative: infinite; 0: expired at once. Remaining time
// is the due tick minus the clock's tick as a signed 32-bit difference, so the
// tick count's wrap-around does not matter for time-outs under 24.8 days.
// Not locked: one deadline belongs to one user at a time; copies share the clock.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Time/QvTickClock.h"

class QvDeadline
{
public:
    // Expired.
    QvDeadline();
    // Armed with reset(milliseconds) on the system tick clock.
    explicit QvDeadline(int32 milliseconds);
    // Armed on the given clock (null: the system clock).
    QvDeadline(int32 milliseconds, std::shared_ptr<QvTickClock> clock);

    void reset(int32 milliseconds);

    // -1 when infinite, 0 when expired, else the milliseconds left.
    int32 getRemainingMs() const;
    // The value when infinite, 0 when expired, else the smaller of the time left
    // and the value (signed comparison).
    int32 limitTo(int32 milliseconds) const;
    bool isExpired() const;

private:
    enum State : int32 { kExpired = 0, kTimed = 1, kInfinite = 2 };

    int32 _dueTick = -1;
    int32 _state = kExpired;
    std::shared_ptr<QvTickClock> _clock;
};
