#pragma once
// The backend without a toolkit, for tests: it shows nothing, and its loop
// runs the queued work and the timers until the sheet or dialog ends. Input
// comes from test threads through UiLoop::invokeAndWait (ScriptedSheetDriver).

#include <condition_variable>
#include <mutex>

#include "wizard/app/ui/IUiBackend.h"

namespace ui {

class ScriptedBackend final : public IUiBackend
{
public:
    void wake() override;
    void pumpUntil(UiLoop& loop, const std::function<bool()>& done) override;
    void beep() override;

    unsigned beeps() const;

private:
    mutable std::mutex _mutex;
    std::condition_variable _woken;
    bool _wakeRequested = false;  // guarded by _mutex
    unsigned _beeps = 0;          // guarded by _mutex
};

}  // namespace ui
