/*
 * Runs the scripted loop. wake sets a flag under the mutex and signals. pumpUntil dispatches
 * queued work, drops any invalidation since nothing is drawn, checks done, then sleeps until a
 * wake.
 */
#include "wizard/app/ui/scripted/ScriptedBackend.h"

#include "wizard/app/ui/UiLoop.h"

namespace ui {

void ScriptedBackend::wake()
{
    {
        std::lock_guard guard(_mutex);
        _wakeRequested = true;
    }
    _woken.notify_all();
}

void ScriptedBackend::pumpUntil(UiLoop& loop, const std::function<bool()>& done)
{
    for (;;) {
        loop.dispatch();
        loop.takeInvalidated();
        if (done()) return;
        std::unique_lock guard(_mutex);
        // A wake that comes during dispatch stays in the flag, so the next wait returns at once
        // instead of missing it.
        _woken.wait(guard, [this] { return _wakeRequested; });
        _wakeRequested = false;
    }
}

void ScriptedBackend::beep()
{
    std::lock_guard guard(_mutex);
    ++_beeps;
}

unsigned ScriptedBackend::beeps() const
{
    std::lock_guard guard(_mutex);
    return _beeps;
}

}  // namespace ui
