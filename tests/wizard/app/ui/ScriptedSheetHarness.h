#pragma once
// Runs the test sheet on a UI thread of its own with the scripted backend and
// a manual clock; the test drives it from its own thread.

#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "tests/wizard/app/ui/TestSheet.h"
#include "wizard/app/ui/SheetDriver.h"
#include "wizard/app/ui/scripted/ManualClock.h"
#include "wizard/app/ui/scripted/ScriptedBackend.h"

namespace testsheet {

class ScriptedSheetHarness
{
public:
    // setup runs on the UI thread before runModal.
    explicit ScriptedSheetHarness(ui::SheetStyle style, std::function<void(TestSheet&)> setup = {});
    // Ends the sheet if it still runs, and joins the UI thread.
    ~ScriptedSheetHarness();

    ui::SheetDriver& driver() { return *_driver; }
    ui::UiLoop& loop() { return *_loop; }
    std::shared_ptr<ui::UiLoop> sharedLoop() { return _loop; }
    TestSheet& sheet() { return _sheet; }
    RecordingPage& page(std::size_t index) { return *_sheet.pages[index]; }
    std::thread::id uiThread() const { return _uiThreadId; }
    // Moves the clock on the UI thread (due timers fire there).
    void advanceClock(std::chrono::milliseconds by);
    // Waits for runModal to end; its answer.
    ui::SheetEnd waitForEnd();
    bool hasEnded();

private:
    ui::ManualClock _clock;
    TestSheet _sheet;
    std::shared_ptr<ui::UiLoop> _loop;
    std::unique_ptr<ui::SheetDriver> _driver;
    std::promise<ui::SheetEnd> _endPromise;
    std::shared_future<ui::SheetEnd> _end;
    std::thread::id _uiThreadId;
    std::thread _uiThread;
};

}  // namespace testsheet
