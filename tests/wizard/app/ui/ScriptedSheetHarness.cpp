/*
 * Runs a test sheet's modal loop on a thread of its own. The constructor waits for that thread to
 * build the UiLoop and run setup, then makes a SheetDriver over the loop for the test thread.
 * runModal's answer goes to a shared future, which waitForEnd and hasEnded read. The destructor
 * forces a finish when that answer has not come.
 */
#include "tests/wizard/app/ui/ScriptedSheetHarness.h"

namespace testsheet {

ScriptedSheetHarness::ScriptedSheetHarness(ui::SheetStyle style, std::function<void(TestSheet&)> setup)
    : _sheet(makeTestSheet(style)), _end(_endPromise.get_future().share())
{
    std::promise<std::shared_ptr<ui::UiLoop>> ready;
    auto readyLoop = ready.get_future();
    // ready can be a local captured by reference because readyLoop.get() below waits until it is
    // set.
    _uiThread = std::thread([this, &ready, setup = std::move(setup)] {
        auto loop = ui::UiLoop::make(std::make_unique<ui::ScriptedBackend>(), resources(), _clock.clock());
        if (setup) setup(_sheet);
        ready.set_value(loop);
        _endPromise.set_value(_sheet.sheet->runModal(*loop));
        loop->shutdown();
    });
    _uiThreadId = _uiThread.get_id();
    _loop = readyLoop.get();
    _driver = std::make_unique<ui::SheetDriver>(_loop, *_sheet.sheet);
}

ScriptedSheetHarness::~ScriptedSheetHarness()
{
    if (!hasEnded()) {
        // Waits for this work; the join below then waits for runModal to return and the loop to
        // shut down.
        _loop->invokeAndWait([this] {
            for (RecordingPage* page : _sheet.pages) page->finishAnswer = true;
            _sheet.sheet->showWizardButtons(ui::kAllWizardButtons, ui::kAllWizardButtons);
            _sheet.sheet->setWizardButtons(ui::kAllWizardButtons);
            _sheet.sheet->pressFinish();
        });
    }
    _uiThread.join();
}

void ScriptedSheetHarness::advanceClock(std::chrono::milliseconds by)
{
    _loop->invokeAndWait([this, by] { _clock.advance(by); });
    // The timers due now fire in the dispatch after that work; one more
    // round trip waits for it.
    _loop->invokeAndWait([] {});
}

ui::SheetEnd ScriptedSheetHarness::waitForEnd()
{
    // Blocks until runModal returns; being a shared future, it can be read more than once.
    return _end.get();
}

bool ScriptedSheetHarness::hasEnded()
{
    return _end.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace testsheet
