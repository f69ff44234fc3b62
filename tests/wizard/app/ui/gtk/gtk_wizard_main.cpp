// The wizard's two page sets in the GTK backend, for the pictures under Xvfb:
// the standard path and the advanced path of each set are walked through the
// widgets (buttons, links, check boxes and radio buttons are clicked as a
// user would), with the fake test engine's runs posting their progress and
// asking for credentials. Each run holds before its end so that its page is
// saved with the bar part-way. Every page and the dialogs 155, 156 and 157 are
// saved the first time they show.
//   qv_gtk_wizard <picture folder>
// With --loopback the wizard's real test engine runs against the loopback
// peers (LoopbackWizardPeers.h) instead, on both paths of both sets; the
// report's preparing page, which goes on by itself at once, is saved only if
// it is still showing once drawn.
//   qv_gtk_wizard --loopback <picture folder>
// Writes <folder>/pictures.txt ("<file> <width> <height>" a line: a page's
// picture size, a dialog's size from its template), named by page set and
// dialog id ("aero-169.png", "wizard97-157.png"), <folder>/titles.txt
// ("<file> <title>" a line, for the dialogs) and <folder>/controls.txt
// ("<file> <control id> group|control <x> <y> <width> <height>" a line: the
// allocation of each control shown in the picture), and ends with 0 when every
// walk reached its pages and every dialog was saved at its size.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/wizard/app/sheet/FakeTestEngine.h"
#include "tests/wizard/app/sheet/ReportingArchive.h"
#include "tests/wizard/app/sheet/TestSpecs.h"
#include "tests/wizard/app/ui/gtk/LoopbackWizardPeers.h"
#include "runtime/Code/QvNativeText.h"
#include "wizard/app/CKVLWizardProductAgent.h"
#include "wizard/app/CWizardModule.h"
#include "wizard/app/CWizardTestRunner.h"
#include "wizard/app/model/WizardTestEngine.h"
#include "wizard/app/resources/WizardIds.h"
#include "wizard/app/resources/WizardResources.h"
#include "wizard/app/sheet/WizardSheetRun.h"
#include "wizard/app/ui/ModalDialog.h"
#include "wizard/app/ui/UiLoop.h"
#include "wizard/app/ui/gtk/GtkBackend.h"
#include "wizard/lib/Config/WizProductSettings.h"

namespace {

using namespace wizard_ids;
using ui::gtkbackend::GtkBackend;
using wizardsheet::FakeTestEngine;
using wizardsheet::RunScript;

// Every run posts its progress, holds before its end until the walk saved its
// page, and finds two methods. The standard run asks for NTLM credentials,
// the validation run for Basic ones.
std::shared_ptr<FakeTestEngine> walkEngine()
{
    auto engine = std::make_shared<FakeTestEngine>();
    for (const RunnerMode mode : {RunnerMode::Standard, RunnerMode::Advanced, RunnerMode::Validation,
                                  RunnerMode::ReportOnly}) {
        RunScript script;
        script.total = 24;
        script.done = {5, 9};
        script.hold = RunScript::Hold::BeforeEnd;
        script.verified = {wizardsheet::directSpec(443, 1), wizardsheet::directSpec(80)};
        engine->scripts[mode] = script;
    }
    engine->scripts[RunnerMode::Standard].prompt = true;
    engine->scripts[RunnerMode::Standard].promptScheme = u"NTLM";
    engine->scripts[RunnerMode::Validation].prompt = true;
    engine->scripts[RunnerMode::Validation].promptScheme = u"Basic";
    return engine;
}

// What the walks write for the test, each picture once.
struct WalkRecords {
    explicit WalkRecords(const std::filesystem::path& folder)
        : pictures(folder / "pictures.txt"), titles(folder / "titles.txt"), controls(folder / "controls.txt")
    {
    }
    std::ofstream pictures;
    std::ofstream titles;
    std::ofstream controls;
    std::set<std::string> saved;
};

// Drives one running sheet from the test's thread. Actions are queued to the
// UI thread (a click may run a modal dialog there) and followed by a call
// that waits, which the dialog's own loop also serves.
class Walk
{
public:
    Walk(std::string set, std::filesystem::path folder, WalkRecords& records)
        : _set(std::move(set)), _folder(std::move(folder)), _records(records)
    {
    }

    std::shared_ptr<FakeTestEngine> engine = walkEngine();
    std::atomic<bool> archiveStarts{true};
    std::atomic<int> archives{0};
    std::shared_ptr<ui::UiLoop> loop;
    GtkBackend* backend = nullptr;
    CWizardModel* model = nullptr;
    ui::WizardSheet* sheet = nullptr;
    int failures = 0;

    // Waits for the page and saves it, the first time. A real run may leave
    // its progress page before the picture: that page is then missing.
    void at(int pageId, std::chrono::seconds limit = std::chrono::seconds(10))
    {
        if (!_waitUntil([&] { return sheet->currentPageId() == pageId; }, limit)) return _fail("page", pageId);
        _save(pageId, true);
    }

    // A real run's progress page, which may end before it is drawn: saved
    // when it is still showing after the wait for its drawing, left out
    // otherwise. The run is not waited for.
    void glimpse(int pageId)
    {
        bool shows = false;
        loop->invokeAndWait([&] { shows = sheet->currentPageId() == pageId; });
        if (shows) _save(pageId, false);
    }

    // The run on the progress page: its page is saved while it holds, then it goes on.
    void runOn(int pageId)
    {
        if (!engine->waitUntilHeld()) return _fail("held run on", pageId);
        at(pageId);
        engine->proceedOnce();
    }

    // Wizard97 progress pages wait for Next once the run has ended.
    void nextAfterRun(std::chrono::seconds limit = std::chrono::seconds(10))
    {
        if (!_waitUntil([&] { return sheet->currentPage()->window().control(kCompletionText)->visible; }, limit)) {
            return _fail("completion text on", sheet->currentPageId());
        }
        press(ui::kButtonNext);
    }

    void press(ui::WizardButton button)
    {
        _act([this, button] { gtk_button_clicked(GTK_BUTTON(backend->buttonWidget(button))); });
    }

    // Clicks a control of the current page: a link is activated, any button clicked.
    void click(int controlId)
    {
        _act([this, controlId] { _clickWidget(sheet->currentPage()->windowId(), controlId); });
    }

    // Waits for the dialog, saves it the first time and clicks one of its buttons.
    void dialog(int dialogId, int button)
    {
        if (!_waitUntil([&] { return _openDialog(dialogId) != nullptr; })) return _fail("dialog", dialogId);
        _letDraw();
        const std::string name = _name(dialogId);
        if (_records.saved.insert(name).second) {
            std::pair<int, int> picture, expected;
            std::string title;
            loop->invokeAndWait([&] {
                ui::ModalDialog* shown = _openDialog(dialogId);
                picture = backend->saveDialogPicture(shown->windowId(), (_folder / name).string());
                expected = backend->dialogWindowSize(shown->window());
                title = gtk_window_get_title(GTK_WINDOW(backend->dialogWidget(shown->windowId())));
                _recordControls(name, *shown);
            });
            _records.pictures << name << " " << expected.first << " " << expected.second << "\n";
            _records.titles << name << " " << title << "\n";
            if (picture != expected) {
                std::fprintf(stderr, "%s: saved %dx%d, the dialog is %dx%d\n", name.c_str(), picture.first,
                             picture.second, expected.first, expected.second);
                ++failures;
            }
        }
        _act([this, dialogId, button] {
            if (ui::ModalDialog* shown = _openDialog(dialogId)) _clickWidget(shown->windowId(), button);
        });
    }

    // The page's report link shows the archive's path in its label.
    void expectReportLinkNamesTheArchive()
    {
        std::string shown;
        std::string expected;
        loop->invokeAndWait([&] {
            GtkWidget* link = backend->controlWidget(sheet->currentPage()->windowId(), kReportLinkControl);
            shown = link ? gtk_label_get_text(GTK_LABEL(link)) : "";
            expected = (std::filesystem::path(QvNativeText::toUTF8(gWizardModule._resultFolder.getText())) /
                        "KVLWizardReport.zip")
                           .string();
        });
        if (shown != expected) {
            std::fprintf(stderr, "%s: the report link shows \"%s\", not \"%s\"\n", _set.c_str(), shown.c_str(),
                         expected.c_str());
            ++failures;
        }
    }

    // The product page opens when the settings ask for it; OK when it does.
    void productPageIfAsked(int nextPageId)
    {
        bool asked = false;
        _waitUntil([&] {
            asked = _openDialog(kProductPageDialog) != nullptr;
            return asked || sheet->currentPageId() == nextPageId;
        });
        if (asked) dialog(kProductPageDialog, ui::kIdOk);
    }

private:
    // Saves the page once it is drawn, the first time, if it still shows then.
    void _save(int pageId, bool required)
    {
        _letDraw();
        const std::string name = _name(pageId);
        if (_records.saved.count(name)) return;
        std::pair<int, int> size;
        bool still = false;
        loop->invokeAndWait([&] {
            still = sheet->currentPageId() == pageId;
            if (still) {
                size = backend->saveSheetPicture((_folder / name).string());
                _recordControls(name, *sheet->currentPage());
            }
        });
        if (!still) {
            if (required) _fail("picture before leaving page", pageId);
            return;
        }
        _records.saved.insert(name);
        _records.pictures << name << " " << size.first << " " << size.second << "\n";
    }

    std::string _name(int id) const { return _set + "-" + std::to_string(id) + ".png"; }

    // UI thread: where GTK put each control the window shows.
    void _recordControls(const std::string& name, ui::TemplateWindow& window)
    {
        for (const ui::ControlState& control : window.window().controls()) {
            GtkWidget* widget = backend->controlWidget(window.windowId(), control.id);
            if (!widget || !gtk_widget_get_visible(widget)) continue;
            GtkAllocation area;
            gtk_widget_get_allocation(widget, &area);
            _records.controls << name << " " << control.id << " "
                              << (control.kind == ui::ControlKind::GroupBox ? "group" : "control") << " " << area.x
                              << " " << area.y << " " << area.width << " " << area.height << "\n";
        }
    }

    void _fail(const char* what, int id)
    {
        std::fprintf(stderr, "%s: no %s %d (page %d shows)\n", _set.c_str(), what, id, _currentPage());
        ++failures;
    }

    int _currentPage()
    {
        int id = 0;
        loop->invokeAndWait([&] { id = sheet->currentPageId(); });
        return id;
    }

    // UI thread.
    ui::ModalDialog* _openDialog(int dialogId)
    {
        for (ui::ModalDialog* shown : loop->openDialogs()) {
            if (shown->isOpen() && shown->dialogId() == dialogId) return shown;
        }
        return nullptr;
    }

    // UI thread.
    void _clickWidget(ui::WindowId window, int controlId)
    {
        GtkWidget* widget = backend->controlWidget(window, controlId);
        if (!widget) {
            std::fprintf(stderr, "%s: no widget %d\n", _set.c_str(), controlId);
            ++failures;
        } else if (GTK_IS_LABEL(widget)) {
            gboolean handled = FALSE;
            g_signal_emit_by_name(widget, "activate-link", "#", &handled);
        } else {
            gtk_button_clicked(GTK_BUTTON(widget));
        }
    }

    void _act(std::function<void()> action)
    {
        loop->invoke(std::move(action));
        loop->invokeAndWait([] {});
    }

    // Checks on the UI thread until true, for at most the limit.
    bool _waitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(10))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            bool reached = false;
            loop->invokeAndWait([&] { reached = done(); });
            if (reached) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void _letDraw()
    {
        for (int round = 0; round < 4; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            loop->invokeAndWait([] {});
        }
    }

    const std::string _set;
    const std::filesystem::path _folder;
    WalkRecords& _records;
};

// Both sets: the two settings pages as they are, on to the advanced detection.
void throughTheSettings(Walk& walk)
{
    walk.at(kConfiguration);
    walk.press(ui::kButtonNext);
    walk.at(kAdditionalTests);
    walk.press(ui::kButtonNext);
    walk.productPageIfAsked(kAdvancedProgress);
}

// Wizard97: the summary's "still fails" answer, the contact page and the last page.
void wizard97FromTheSummary(Walk& walk)
{
    walk.at(kSummary97);
    walk.click(kSummaryStillFails);
    walk.press(ui::kButtonNext);
    walk.at(kContactSupport97);
    walk.press(ui::kButtonNext);
    walk.at(kFinish97);
    walk.press(ui::kButtonFinish);
}

// Wizard97: the advanced check box, the wizard-mode page and the settings.
void wizard97ThroughTheSettings(Walk& walk)
{
    walk.at(kWelcome97);
    walk.click(kAdvancedModeCheck);
    walk.press(ui::kButtonNext);
    walk.at(kWizardMode97);
    walk.click(kModeCustom);
    walk.press(ui::kButtonNext);
    throughTheSettings(walk);
}

// Aero: the advanced detection, the methods list and the validation of the
// first method, with a credentials prompt.
void aeroDetectAndValidate(Walk& walk)
{
    walk.runOn(kAdvancedProgress);
    walk.at(kMethodsAero);
    walk.click(kValidateSelected);
    walk.dialog(kCredentialsDialog, ui::kIdCancel);
    walk.runOn(kValidationProgress);
    walk.at(kValidationResultAero);
}

// Aero, standard path: detection with a credentials prompt, the summary, the
// contact page and back to the start; then the settings, the advanced
// detection, validation with a credentials prompt, storing and the report.
void walkAeroStoringTheMethod(Walk& walk)
{
    walk.at(kWelcomeAero);
    walk.click(kRunStandard);
    walk.dialog(kProductPageDialog, ui::kIdOk);
    walk.dialog(kCredentialsNtlmDialog, ui::kIdCancel);
    walk.runOn(kStandardProgress);
    walk.at(kSummaryAero);
    walk.press(ui::kButtonNext);
    walk.at(kContactSupportAero);
    walk.expectReportLinkNamesTheArchive();
    walk.press(ui::kButtonBack);
    walk.at(kWelcomeAero);
    walk.click(kConfigureAdvanced);
    throughTheSettings(walk);
    aeroDetectAndValidate(walk);
    walk.click(kStoreMethod);
    walk.runOn(kPreparingReport);
    walk.at(kReportLink);
    walk.press(ui::kButtonFinish);
}

// Aero, advanced path by its own link, not storing, with an archive that
// cannot start: the report-failed page.
void walkAeroWithoutAnArchive(Walk& walk)
{
    walk.at(kWelcomeAero);
    walk.click(kRunAdvanced);
    walk.dialog(kProductPageDialog, ui::kIdOk);
    aeroDetectAndValidate(walk);
    walk.click(kDoNotStore);
    walk.runOn(kPreparingReport);
    walk.at(kReportFailedAero);
    walk.press(ui::kButtonFinish);
}

// Wizard97, standard path: detection, the summary's "still fails" answer,
// the contact page and the last page.
void walkWizard97Standard(Walk& walk)
{
    walk.at(kWelcome97);
    walk.press(ui::kButtonNext);
    walk.dialog(kProductPageDialog, ui::kIdOk);
    walk.dialog(kCredentialsNtlmDialog, ui::kIdCancel);
    walk.runOn(kStandardProgress);
    walk.nextAfterRun();
    wizard97FromTheSummary(walk);
}

// Wizard97, advanced path: the wizard-mode page, the settings, detection,
// the methods, validation, storing, the report and the last page.
void walkWizard97Advanced(Walk& walk)
{
    wizard97ThroughTheSettings(walk);
    walk.runOn(kAdvancedProgress);
    walk.nextAfterRun();
    walk.at(kMethods97);
    walk.press(ui::kButtonNext);
    walk.dialog(kCredentialsDialog, ui::kIdCancel);
    walk.runOn(kValidationProgress);
    walk.nextAfterRun();
    walk.at(kValidationResult97);
    walk.press(ui::kButtonNext);
    walk.runOn(kPreparingReport);
    walk.at(kReportLink);
    walk.press(ui::kButtonNext);
    walk.at(kFinish97);
    walk.press(ui::kButtonFinish);
}

// How long a real run may take on loopback; the RPC test has a budget of its own within.
constexpr std::chrono::seconds kRealRun{120};

// Aero, standard path with the real engine: the run verifies a method on the
// loopback gateway and ends on the summary; then the contact page.
void walkAeroStandardOnLoopback(Walk& walk)
{
    walk.at(kWelcomeAero);
    walk.click(kRunStandard);
    walk.dialog(kProductPageDialog, ui::kIdOk);
    walk.at(kStandardProgress);
    walk.at(kSummaryAero, kRealRun);
    walk.press(ui::kButtonNext);
    walk.at(kContactSupportAero);
    walk.press(ui::kButtonFinish);
}

// Wizard97, standard path with the real engine: the summary's "still fails"
// answer, the contact page and the last page.
void walkWizard97StandardOnLoopback(Walk& walk)
{
    walk.at(kWelcome97);
    walk.press(ui::kButtonNext);
    walk.dialog(kProductPageDialog, ui::kIdOk);
    walk.at(kStandardProgress);
    walk.nextAfterRun(kRealRun);
    wizard97FromTheSummary(walk);
}

// Aero, advanced path with the real engine: the settings as they are, the
// detection, the validation of the first method, storing it and the report.
void walkAeroAdvancedOnLoopback(Walk& walk)
{
    walk.at(kWelcomeAero);
    walk.click(kRunAdvanced);
    walk.dialog(kProductPageDialog, ui::kIdOk);
    walk.at(kAdvancedProgress);
    walk.at(kMethodsAero, kRealRun);
    walk.click(kValidateSelected);
    walk.at(kValidationProgress);
    walk.at(kValidationResultAero, kRealRun);
    walk.click(kStoreMethod);
    walk.glimpse(kPreparingReport);
    walk.at(kReportLink, kRealRun);
    walk.press(ui::kButtonFinish);
}

// Wizard97, advanced path with the real engine: the wizard-mode page, the
// settings, the detection, the validation, the report and the last page.
void walkWizard97AdvancedOnLoopback(Walk& walk)
{
    wizard97ThroughTheSettings(walk);
    walk.at(kAdvancedProgress);
    walk.nextAfterRun(kRealRun);
    walk.at(kMethods97);
    walk.press(ui::kButtonNext);
    walk.at(kValidationProgress);
    walk.nextAfterRun(kRealRun);
    walk.at(kValidationResult97);
    walk.press(ui::kButtonNext);
    walk.glimpse(kPreparingReport);
    walk.at(kReportLink, kRealRun);
    walk.press(ui::kButtonNext);
    walk.at(kFinish97);
    walk.press(ui::kButtonFinish);
}

struct WalkPlan {
    ui::SheetStyle set;
    const char* name;
    void (*steps)(Walk&);
    // Known before the sheet is built: its welcome page makes the first archive runner.
    bool archiveStarts = true;
};

const WalkPlan kFakeEngineWalks[] = {
    {ui::SheetStyle::Aero, "aero", walkAeroStoringTheMethod},
    {ui::SheetStyle::Aero, "aero", walkAeroWithoutAnArchive, false},
    {ui::SheetStyle::Wizard97, "wizard97", walkWizard97Standard},
    {ui::SheetStyle::Wizard97, "wizard97", walkWizard97Advanced},
};

const WalkPlan kLoopbackWalks[] = {
    {ui::SheetStyle::Aero, "aero", walkAeroStandardOnLoopback},
    {ui::SheetStyle::Aero, "aero", walkAeroAdvancedOnLoopback},
    {ui::SheetStyle::Wizard97, "wizard97", walkWizard97StandardOnLoopback},
    {ui::SheetStyle::Wizard97, "wizard97", walkWizard97AdvancedOnLoopback},
};

}  // namespace

int main(int argc, char** argv)
{
    const bool loopback = argc == 3 && std::string(argv[1]) == "--loopback";
    if (argc != 2 && !loopback) {
        std::fputs("usage: qv_gtk_wizard [--loopback] <picture folder>\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[argc - 1];
    std::optional<gtkwalk::LoopbackWizardPeers> peers;
    if (loopback) peers.emplace();
    std::filesystem::create_directories(folder);
    WalkRecords records(folder);
    gWizardModule._versionText = u"Version 8.0 Build 49";
    const ui::ResourceTables resources = makeWizardResources(defaultProductSettings());

    const std::span<const WalkPlan> plans = loopback ? std::span<const WalkPlan>(kLoopbackWalks)
                                                     : std::span<const WalkPlan>(kFakeEngineWalks);
    const std::size_t kWalks = plans.size();
    std::vector<std::unique_ptr<Walk>> walks;
    for (const WalkPlan& plan : plans) {
        walks.push_back(std::make_unique<Walk>(plan.name, folder, records));
        walks.back()->archiveStarts = plan.archiveStarts;
    }
    std::vector<std::promise<bool>> started(kWalks);
    std::vector<std::promise<void>> ended(kWalks);
    std::vector<std::future<void>> endings;
    for (auto& promise : ended) endings.push_back(promise.get_future());

    std::thread uiThread([&] {
        std::unique_ptr<GtkBackend> backend = GtkBackend::tryStart();
        if (!backend) {
            for (auto& promise : started) promise.set_value(false);
            return;
        }
        GtkBackend* shown = backend.get();
        auto loop = ui::UiLoop::make(std::move(backend), resources);
        for (std::size_t i = 0; i < kWalks; ++i) {
            Walk& walk = *walks[i];
            WizardSheetParts parts;
            parts.productAgent = std::make_shared<CKVLWizardProductAgent>();
            parts.engine = loopback ? makeWizardTestEngine(parts.productAgent)
                                    : std::shared_ptr<IWizardTestEngine>(walk.engine);
            parts.set = plans[i].set;
            parts.shellOpener = ui::ShellOpener([](const std::u16string&, const std::vector<std::u16string>&) {
                return true;
            });
            parts.archiveFactory = [&walk](std::shared_ptr<CKVLWizardProductAgent>,
                                           std::weak_ptr<IArchiveListener> listener, const QvString&,
                                           const QvString&) -> std::shared_ptr<QvThread> {
                if (!walk.archiveStarts) return nullptr;
                return std::make_shared<wizardsheet::ReportingArchive>(std::move(listener), true, walk.archives);
            };
            parts.whenBuilt = [&, i, shown](CWizardModel& model, ui::WizardSheet& sheet) {
                walk.loop = loop;
                walk.backend = shown;
                walk.model = &model;
                walk.sheet = &sheet;
                started[i].set_value(true);
            };
            runWizardSheet(*loop, parts);
            ended[i].set_value();
        }
        loop->shutdown();
    });

    int failures = 0;
    for (std::size_t i = 0; i < kWalks; ++i) {
        if (!started[i].get_future().get()) {
            std::fputs("no display\n", stderr);
            failures = 1;
            break;
        }
        Walk& walk = *walks[i];
        plans[i].steps(walk);
        // A walk that went astray still ends its sheet.
        walk.engine->proceed();
        if (endings[i].wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            walk.loop->invokeAndWait([&] {
                walk.sheet->setWizardButtons(ui::kButtonFinish);
                walk.sheet->showWizardButtons(ui::kAllWizardButtons, ui::kAllWizardButtons);
                walk.sheet->pressFinish();
            });
            ++failures;
        }
        endings[i].get();
        failures += walk.failures;
    }
    uiThread.join();
    if (loopback) CWizardTestRunner::releaseBuilder();
    if (peers && !peers->gatewayCalled()) {
        std::fputs("the secure-communications test never reached the gateway\n", stderr);
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
