/*
 * Drives the wizard's sheet from a test thread. The constructor starts a UI thread that builds a
 * UiLoop over the scripted backend and runs runWizardSheet with recording parts, then blocks until
 * whenBuilt hands back the model and sheet. Acting methods post work to that loop with invoke and
 * then settle. Looking methods run on the loop with invokeAndWait and copy their results out.
 * _model and _sheet are set and cleared only on the UI thread, and _ended is fulfilled when
 * runWizardSheet returns; waitForEnd and the destructor both read it.
 */
#include "tests/wizard/app/sheet/WizardSheetHarness.h"

#include <fstream>

#include "tests/wizard/app/sheet/ReportingArchive.h"
#include "wizard/app/CKVLWizardProductAgent.h"
#include "wizard/app/IArchiveListener.h"
#include "wizard/app/model/WizardTestEngine.h"
#include "wizard/app/resources/WizardResources.h"
#include "wizard/app/sheet/WizardSheetRun.h"
#include "wizard/app/ui/ModalDialog.h"
#include "wizard/app/ui/UiLoop.h"
#include "wizard/app/ui/scripted/ScriptedBackend.h"
#include "wizard/lib/Config/WizProductSettings.h"

namespace wizardsheet {

namespace {

// Writes an xdg-open script that only exits 0 into a bin folder under temp and returns that
// folder, so a PATH built from it leads any opener lookup to this do-nothing program. The
// permissions call makes it executable; as the ShellOpener tests show, a non-executable one is
// passed over.
std::string fakeOpenerFolder(const std::filesystem::path& temp)
{
    const std::filesystem::path bin = temp / "bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    return bin.string();
}

}  // namespace

// Members initialise in declaration order, so _temp exists before _tmpdir and _path read its path,
// and _endedFuture is taken from _ended before the UI thread can set it.
WizardSheetHarness::WizardSheetHarness(std::shared_ptr<FakeTestEngine> engine, Options options)
    : _tmpdir("TMPDIR", _temp.path().string()),
      _path("PATH", fakeOpenerFolder(_temp.path())),
      _engine(std::move(engine)),
      _options(options),
      _endedFuture(_ended.get_future().share())
{
    // The product page in the settings becomes kTestProductPage, and the resource tables built
    // from them go to the UI loop.
    WizProductSettings settings = defaultProductSettings();
    settings.productPageUrl = kTestProductPage;
    _resources = makeWizardResources(settings);

    // ready is a local captured by reference; readyFuture.get() below keeps the constructor, and
    // so ready, alive until whenBuilt has set it.
    std::promise<void> ready;
    auto readyFuture = ready.get_future();
    _uiThread = std::thread([this, &ready] {
        // The loop, the parts and the sheet are all made on this thread; the test thread reaches
        // them afterwards only through _loop.
        _loop = ui::UiLoop::make(std::make_unique<ui::ScriptedBackend>(), _resources, _clock.clock());
        WizardSheetParts parts;
        parts.productAgent = std::make_shared<CKVLWizardProductAgent>();
        // With realEngine the wizard gets makeWizardTestEngine over the same product agent, and
        // _engine is not handed to the sheet at all.
        parts.engine = _options.realEngine ? makeWizardTestEngine(parts.productAgent)
                                           : std::shared_ptr<IWizardTestEngine>(_engine);
        parts.set = _options.set;
        // Records only the last argument, the target, and answers openerStarts, so a test sees the
        // target even when the program is said not to start; the mutex guards against reads from
        // the test thread.
        parts.shellOpener = ui::ShellOpener([this](const std::u16string&, const std::vector<std::u16string>& arguments) {
            std::lock_guard guard(_openedMutex);
            _opened.push_back(arguments.back());
            return _options.openerStarts;
        });
        // The result folder is recorded before anything else, so archiveResultFolders lists it
        // even when archiveSucceeds is nullopt and no archive is made (nullptr). ReportingArchive
        // gets the success value and the shared _archivesStarted counter.
        parts.archiveFactory = [this](std::shared_ptr<CKVLWizardProductAgent>, std::weak_ptr<IArchiveListener> listener,
                                      const QvString&, const QvString& resultFolder) -> std::shared_ptr<QvThread> {
            {
                std::lock_guard guard(_openedMutex);
                _resultFolders.emplace_back(resultFolder.getText(), resultFolder.getLength());
            }
            if (!_options.archiveSucceeds) return nullptr;
            return std::make_shared<ReportingArchive>(std::move(listener), *_options.archiveSucceeds, _archivesStarted);
        };
        // Both pointers are stored before set_value, so they are valid when the constructor's
        // readyFuture.get() returns.
        parts.whenBuilt = [this, &ready](CWizardModel& model, ui::WizardSheet& sheet) {
            _model = &model;
            _sheet = &sheet;
            ready.set_value();
        };
        // Blocks for the sheet's whole life; the pointers are cleared afterwards on this same
        // thread, so checks of _sheet on the UI thread see null once it has ended.
        runWizardSheet(*_loop, parts);
        _model = nullptr;
        _sheet = nullptr;
        // _ended is set before shutdown, so waitForEnd can return while the loop is still shutting
        // down.
        _ended.set_value();
        _loop->shutdown();
    });
    // The settle lets the sheet's first activation, and what it posted, run before the constructor
    // returns.
    readyFuture.get();
    settle();
}

WizardSheetHarness::~WizardSheetHarness()
{
    // Only a sheet still running needs closing; a zero wait just polls the shared future.
    if (_endedFuture.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        // Posted without waiting; ending the dialogs and then the sheet lets runWizardSheet
        // return, and the join below waits for the thread.
        _loop->invoke([this] {
            if (_sheet) {
                _loop->cancelAll();
                // Open dialogs end with kIdCancel before the buttons are touched, so the presses
                // below act on the sheet itself.
                for (ui::ModalDialog* dialog : _loop->openDialogs()) dialog->endDialog(ui::kIdCancel);
                // Showing every button and enabling Cancel first means pressCancel does not depend
                // on what the current page left enabled.
                _sheet->showWizardButtons(ui::kAllWizardButtons, ui::kAllWizardButtons);
                _sheet->setWizardButtons(ui::kButtonCancel);
                _sheet->pressCancel();
                // A sheet that can only be finished now (cancelToClose).
                _sheet->setWizardButtons(ui::kButtonFinish);
                _sheet->pressFinish();
            }
        });
    }
    _uiThread.join();
}

// Every acting method goes through here, so each returns only after the two round trips of settle.
void WizardSheetHarness::_queue(std::function<void()> work)
{
    _loop->invoke(std::move(work));
    settle();
}

void WizardSheetHarness::settle()
{
    // Twice: work that the first round queued (posted messages) runs before the second.
    _loop->invokeAndWait([] {});
    _loop->invokeAndWait([] {});
}

void WizardSheetHarness::onUi(const std::function<void()>& work)
{
    _loop->invokeAndWait(work);
}

// A button value outside the four handled cases does nothing.
void WizardSheetHarness::press(ui::WizardButton button)
{
    _queue([this, button] {
        switch (button) {
        case ui::kButtonBack:
            _sheet->pressBack();
            break;
        case ui::kButtonNext:
            _sheet->pressNext();
            break;
        case ui::kButtonFinish:
            _sheet->pressFinish();
            break;
        case ui::kButtonCancel:
            _sheet->pressCancel();
            break;
        }
    });
}

void WizardSheetHarness::click(int controlId)
{
    _queue([this, controlId] {
        // Acts on whichever page is current when the work runs, not when click was called; with no
        // current page the action is dropped.
        if (auto* page = _sheet->currentPage()) page->clickControl(controlId);
    });
}

void WizardSheetHarness::type(int controlId, const std::u16string& text)
{
    _queue([this, controlId, text] {
        if (auto* page = _sheet->currentPage()) page->typeText(controlId, text);
    });
}

void WizardSheetHarness::setText(int controlId, const std::u16string& text)
{
    _queue([this, controlId, text] {
        // Unlike type, this writes the text on the page's window directly instead of typing it.
        if (auto* page = _sheet->currentPage()) page->window().setText(controlId, text);
    });
}

void WizardSheetHarness::pickRow(int controlId, int row, bool rightButton)
{
    _queue([this, controlId, row, rightButton] {
        if (auto* page = _sheet->currentPage()) page->pickRow(controlId, row, rightButton);
    });
}

void WizardSheetHarness::activateLink(int controlId)
{
    _queue([this, controlId] {
        if (auto* page = _sheet->currentPage()) page->activateLink(controlId);
    });
}

namespace {

// Searches from the back of openDialogs and skips entries no longer open, so of two open dialogs
// with one id the later in the list wins; nullptr when none matches.
ui::ModalDialog* topDialog(ui::UiLoop& loop, int dialogId)
{
    const auto& dialogs = loop.openDialogs();
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
        if ((*it)->dialogId() == dialogId && (*it)->isOpen()) return *it;
    return nullptr;
}

}  // namespace

void WizardSheetHarness::clickInDialog(int dialogId, int controlId)
{
    _queue([this, dialogId, controlId] {
        // With no open dialog of that id when the work runs, the click is dropped without notice.
        if (auto* dialog = topDialog(*_loop, dialogId)) dialog->clickControl(controlId);
    });
}

void WizardSheetHarness::typeInDialog(int dialogId, int controlId, const std::u16string& text)
{
    _queue([this, dialogId, controlId, text] {
        if (auto* dialog = topDialog(*_loop, dialogId)) dialog->typeText(controlId, text);
    });
}

void WizardSheetHarness::replaceInDialog(int dialogId, int controlId, const std::u16string& text)
{
    _queue([this, dialogId, controlId, text] {
        if (auto* dialog = topDialog(*_loop, dialogId)) dialog->window().setText(controlId, text);
    });
}

void WizardSheetHarness::advanceClock(std::chrono::milliseconds by)
{
    // Moves the manual clock on the UI thread; the settle in _queue then lets timers that came due
    // fire.
    _queue([this, by] { _clock.advance(by); });
}

// Runs condition on the UI thread about every 2 ms until it holds or the real-time limit passes;
// the manual clock plays no part. When invokeAndWait reports false it gives up at once without
// retrying.
bool WizardSheetHarness::waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        bool met = false;
        if (!_loop->invokeAndWait([&] { met = condition(); })) return false;
        if (met) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

bool WizardSheetHarness::waitForPage(int dialogId)
{
    // The null check matters because _sheet is cleared once the sheet has ended.
    return waitUntil([this, dialogId] { return _sheet && _sheet->currentPageId() == dialogId; });
}

bool WizardSheetHarness::waitForDialog(int dialogId)
{
    return waitUntil([this, dialogId] { return topDialog(*_loop, dialogId) != nullptr; });
}

int WizardSheetHarness::currentPageId()
{
    int id = 0;
    // Answers 0 once the sheet has ended.
    onUi([&] { id = _sheet ? _sheet->currentPageId() : 0; });
    return id;
}

const ui::ControlState* WizardSheetHarness::control(int controlId)
{
    auto* page = _sheet ? _sheet->currentPage() : nullptr;
    // Reads UI-thread state directly with no hop; from the test thread use controlCopy. Null when
    // the page is not open or has no control of that id.
    return page && page->isOpen() ? page->window().control(controlId) : nullptr;
}

ui::ControlState WizardSheetHarness::controlCopy(int controlId)
{
    ui::ControlState copy;
    onUi([&] {
        // A missing control leaves the default-constructed ControlState in copy.
        if (const auto* state = control(controlId)) copy = *state;
    });
    return copy;
}

ui::ControlState WizardSheetHarness::dialogControl(int dialogId, int controlId)
{
    ui::ControlState copy;
    onUi([&] {
        if (auto* dialog = topDialog(*_loop, dialogId))
            if (const auto* state = dialog->window().control(controlId)) copy = *state;
    });
    return copy;
}

std::vector<int> WizardSheetHarness::openDialogIds()
{
    std::vector<int> ids;
    onUi([&] {
        for (ui::ModalDialog* dialog : _loop->openDialogs())
            if (dialog->isOpen()) ids.push_back(dialog->dialogId());
    });
    return ids;
}

ui::WizardButtons WizardSheetHarness::enabledButtons()
{
    ui::WizardButtons buttons = 0;
    onUi([&] {
        for (const auto button : {ui::kButtonBack, ui::kButtonNext, ui::kButtonFinish, ui::kButtonCancel})
            if (_sheet->isEnabled(button)) buttons |= button;
    });
    return buttons;
}

ui::WizardButtons WizardSheetHarness::shownButtons()
{
    ui::WizardButtons buttons = 0;
    onUi([&] {
        for (const auto button : {ui::kButtonBack, ui::kButtonNext, ui::kButtonFinish, ui::kButtonCancel})
            if (_sheet->isShown(button)) buttons |= button;
    });
    return buttons;
}

bool WizardSheetHarness::sheetVisible()
{
    bool visible = false;
    onUi([&] { visible = _sheet->isWindowVisible(); });
    return visible;
}

std::vector<std::u16string> WizardSheetHarness::opened()
{
    std::lock_guard guard(_openedMutex);
    // Returns a copy under the lock, since the opener may record from the UI thread while the test
    // reads.
    return _opened;
}

std::vector<std::u16string> WizardSheetHarness::archiveResultFolders()
{
    std::lock_guard guard(_openedMutex);
    return _resultFolders;
}

bool WizardSheetHarness::waitForEnd(std::chrono::seconds limit)
{
    // A shared_future, so this wait and the destructor's poll can both read it.
    return _endedFuture.wait_for(limit) == std::future_status::ready;
}

}  // namespace wizardsheet
