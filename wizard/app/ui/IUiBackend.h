#pragma once
// What the layer needs of a toolkit: a way to wake the UI thread, a loop that
// pumps until a condition holds, and a beep. A backend shows what the UI
// loop holds (the active sheet and the open dialogs) and turns the user's
// input into the windows' actions; it learns of changes through
// UiLoop::takeInvalidated.

#include <functional>

namespace ui {

class UiLoop;

class IUiBackend
{
public:
    virtual ~IUiBackend() = default;

    // Any thread: work was queued for the UI thread. Never blocks.
    virtual void wake() = 0;
    // UI thread: runs the loop's work, the timers and the user's input, and
    // shows the changes, until done answers true (checked after every event).
    virtual void pumpUntil(UiLoop& loop, const std::function<bool()>& done) = 0;
    // UI thread: the user's attention (MessageBeep).
    virtual void beep() = 0;
    // Whether what the shell opener starts (a browser, a file manager) can show
    // beside this UI. A terminal's cannot: it would take the terminal over, or
    // show nowhere.
    virtual bool showsOpenedTargets() const { return true; }
    // UI thread: a sheet's run has ended and its pages' windows are gone;
    // whatever showed it goes now.
    virtual void sheetEnded(UiLoop&) {}
    // UI thread: the loop was shut down; the backend lets go of the toolkit
    // and the screen here, since its destructor may run on another thread.
    virtual void loopShutDown() {}
};

}  // namespace ui
