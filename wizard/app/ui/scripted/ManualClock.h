#pragma once
// A clock that moves only when told: the scripted backend's time for timers.

#include <atomic>
#include <chrono>

#include "wizard/app/ui/UiLoop.h"

namespace ui {

class ManualClock
{
public:
    void advance(std::chrono::milliseconds by) { _now += by.count(); }
    // The loop's clock; the ManualClock must outlive the loop.
    UiLoop::Clock clock()
    {
        return [this] { return std::chrono::milliseconds(_now.load()); };
    }

private:
    std::atomic<std::int64_t> _now{0};
};

}  // namespace ui
