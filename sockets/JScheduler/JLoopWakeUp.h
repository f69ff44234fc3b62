#pragma once
// The wake-up descriptor of a scheduler loop: an eventfd that the loop puts in
// its select set (or waits on when it watches no socket), so that work handed
// over from another thread ends the loop's wait at once instead of at its
// time-out. wake is the one call that any thread may make; the rest belong to
// the loop's thread. Wake-ups coalesce: one drain takes every wake made before it.
//
// Without a descriptor (eventfd refused) the handle is kInvalidSocket and the
// loop waits out its time-out as before.

#include "platform/net/WinSockTypes.h"

namespace sockets::jscheduler {

class JLoopWakeUp
{
public:
    JLoopWakeUp();
    ~JLoopWakeUp();
    JLoopWakeUp(const JLoopWakeUp&) = delete;
    JLoopWakeUp& operator=(const JLoopWakeUp&) = delete;

    // Any thread: makes the descriptor readable until the next drain.
    void wake();
    // The loop's thread, after its wait and before it runs handed-over work, so
    // that a wake made after the drain is seen by the next wait.
    void drain();
    platform::net::Socket getHandle() const { return _handle; }

private:
    platform::net::Socket _handle = platform::net::kInvalidSocket;
};

} // namespace sockets::jscheduler
