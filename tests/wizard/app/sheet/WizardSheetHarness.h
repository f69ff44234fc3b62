#pragma once
// Runs the wizard's sheet on a UI thread of its own with the scripted backend,
// a manual clock, the fake test engine (or the real one), a recording shell opener and an
// archive runner that reports at once; the test drives it from its own
// thread. The private temporary folder and the registry root are fresh for
// each harness.
//
// User actions are queued to the UI thread and not waited for, since an
// action may open a modal dialog; settle() then waits until the work queued
// so far (and what it posted) has run.

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TemporaryRegistryRoot.h"
#include "tests/wizard/app/sheet/FakeTestEngine.h"
#include "wizard/app/model/CWizardModel.h"
#include "wizard/app/ui/DialogTemplate.h"
#include "wizard/app/ui/WizardSheet.h"
#include "wizard/app/ui/scripted/ManualClock.h"

namespace wizardsheet {

inline constexpr char16_t kTestProductPage[] = u"https://www.morvane.net/tessarin/test-page";

class WizardSheetHarness
{
public:
    struct Options
    {
        ui::SheetStyle set = ui::SheetStyle::Aero;
        // The archive's outcome; nullopt: the archive cannot be made at all.
        std::optional<bool> archiveSucceeds = true;
        // The wizard's real test engine instead of the fake one (end-to-end walks).
        bool realEngine = false;
        // Whether the shell opener's program starts (it records the target either way).
        bool openerStarts = true;
    };

    WizardSheetHarness(std::shared_ptr<FakeTestEngine> engine, Options options);
    explicit WizardSheetHarness(std::shared_ptr<FakeTestEngine> engine)
        : WizardSheetHarness(std::move(engine), Options{})
    {
    }
    // Cancels a sheet that still runs and joins the UI thread.
    ~WizardSheetHarness();

    // --- Acting (queued, then settled)
    void press(ui::WizardButton button);
    void click(int controlId);
    void type(int controlId, const std::u16string& text);
    void setText(int controlId, const std::u16string& text);
    void pickRow(int controlId, int row, bool rightButton = false);
    void activateLink(int controlId);
    // Clicks a control of the topmost open dialog of that id.
    void clickInDialog(int dialogId, int controlId);
    void typeInDialog(int dialogId, int controlId, const std::u16string& text);
    // Replaces an edit's text, as a user who selects all and types.
    void replaceInDialog(int dialogId, int controlId, const std::u16string& text);
    void advanceClock(std::chrono::milliseconds by);

    // --- Looking (on the UI thread)
    void settle();
    bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(10));
    bool waitForPage(int dialogId);
    bool waitForDialog(int dialogId);
    int currentPageId();
    // Runs on the UI thread and waits for it.
    void onUi(const std::function<void()>& work);
    const ui::ControlState* control(int controlId);  // of the current page; UI thread only
    ui::ControlState controlCopy(int controlId);
    ui::ControlState dialogControl(int dialogId, int controlId);
    std::vector<int> openDialogIds();
    ui::WizardButtons enabledButtons();
    ui::WizardButtons shownButtons();
    bool sheetVisible();

    CWizardModel& model() { return *_model; }
    ui::WizardSheet& sheet() { return *_sheet; }
    ui::UiLoop& loop() { return *_loop; }
    std::shared_ptr<ui::UiLoop> sharedLoop() { return _loop; }
    FakeTestEngine& engine() { return *_engine; }
    // The targets the shell opener was given, in order.
    std::vector<std::u16string> opened();
    // Archive runners that ran, and the result folder of each one made.
    int archivesStarted() const { return _archivesStarted.load(); }
    std::vector<std::u16string> archiveResultFolders();
    bool waitForEnd(std::chrono::seconds limit = std::chrono::seconds(10));
    const std::filesystem::path& privateTemp() const { return _temp.path(); }

private:
    void _queue(std::function<void()> work);

    qvtest::TemporaryFolder _temp;
    qvtest::TemporaryRegistryRoot _registry;
    qvtest::ScopedEnvironmentVariable _tmpdir;
    qvtest::ScopedEnvironmentVariable _path;
    std::shared_ptr<FakeTestEngine> _engine;
    Options _options;
    ui::ManualClock _clock;
    ui::ResourceTables _resources;
    std::mutex _openedMutex;
    std::vector<std::u16string> _opened;            // guarded by _openedMutex
    std::vector<std::u16string> _resultFolders;     // guarded by _openedMutex
    std::atomic<int> _archivesStarted{0};
    std::shared_ptr<ui::UiLoop> _loop;
    CWizardModel* _model = nullptr;
    ui::WizardSheet* _sheet = nullptr;
    std::promise<void> _ended;
    std::shared_future<void> _endedFuture;
    std::thread _uiThread;
};

}  // namespace wizardsheet
