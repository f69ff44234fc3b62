#pragma once
// The idle / running / stopped state of a startable component. It allows
// exactly one start: a stopped component cannot be started again, and
// checkStarted stays successful after a stop. Not locked: the owner guards it.

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::thread {

class StartableState
{
public:
    enum State : int32 { kIdle = 0, kRunning = 1, kStopped = 2 };

    // 2000 while running, else 2019.
    int32 checkRunning() const;
    // 2000 once started or stopped, else 2019.
    int32 checkStarted() const;
    // 2019 when started before or stopped; else running, 2000.
    int32 start();
    // Always stopped, 2000 (started stays as it was).
    int32 stop();

    int32 state() const { return _state; }

private:
    int32 _state = kIdle;
    bool _started = false;
};

} // namespace comm::thread
