/*
 * Sets the begun and running flags that a thread context exposes; a scheduler binding also runs
 * its end action once, before running is cleared.
 */
#include "comm/schedule/thread/SimpleThreadContext.h"

#include <utility>

namespace comm::schedule::thread {

int32 SimpleThreadContext::begin()
{
    _begun.store(true);
    _running.store(true);
    return 2000;
}

int32 SimpleThreadContext::end()
{
    _running.store(false);
    return 2000;
}

int32 SchedulerBinding::end()
{
    // std::exchange empties the action first, so a repeated end runs it at most once, and it runs
    // while the thread still counts as running.
    if (const std::function<void()> action = std::exchange(_endAction, nullptr))
        action();
    return SimpleThreadContext::end();
}

} // namespace comm::schedule::thread
