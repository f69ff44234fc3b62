// The wizard's two page sets in the GTK backend, for the pictures under Xvfb:
// every page of each set is shown in turn (runs are held at their start by the
// fake test engine, so each page stays put) and the sheet window is saved;
// then the dialogs open over it (the credentials prompts 155 and 156 from a
// library thread, the product page 157 from the model) and each is saved.
//   qv_gtk_wizard <picture folder>
// Writes <folder>/pictures.txt ("<file> <width> <height>" a line: a page's
// picture size, a dialog's size from its template), named by page set and
// dialog id ("aero-169.png", "wizard97-157.png"), and ends with 0 when both
// sheets ended and every dialog was saved at its size.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

#include "sockets/JInet/Auth/JUserCredentials.h"
#include "tests/wizard/app/sheet/FakeTestEngine.h"
#include "tests/wizard/app/sheet/TestSpecs.h"
#include "wizard/app/CKVLWizardProductAgent.h"
#include "wizard/app/CWizardModule.h"
#include "wizard/app/resources/WizardIds.h"
#include "wizard/app/resources/WizardResources.h"
#include "wizard/app/sheet/WizardSheetRun.h"
#include "wizard/app/ui/ModalDialog.h"
#include "wizard/app/ui/UiLoop.h"
#include "wizard/app/ui/gtk/GtkBackend.h"
#include "wizard/lib/Config/WizProductSettings.h"
#include "wizard/lib/Impl/IWizCredentialUI.h"

namespace {

using ui::gtkbackend::GtkBackend;
using wizardsheet::FakeTestEngine;
using wizardsheet::RunScript;

std::shared_ptr<FakeTestEngine> heldEngine()
{
    auto engine = std::make_shared<FakeTestEngine>();
    for (const RunnerMode mode : {RunnerMode::Standard, RunnerMode::Advanced, RunnerMode::Validation,
                                  RunnerMode::ReportOnly}) {
        RunScript script;
        script.hold = RunScript::Hold::AtStart;
        script.verified = {wizardsheet::directSpec(443, 1), wizardsheet::directSpec(80)};
        engine->scripts[mode] = script;
    }
    return engine;
}

struct Running {
    std::shared_ptr<ui::UiLoop> loop;
    GtkBackend* backend = nullptr;
    CWizardModel* model = nullptr;
    ui::WizardSheet* sheet = nullptr;
};

// Lets the UI thread draw what it was asked to show.
void letDraw(ui::UiLoop& loop)
{
    for (int round = 0; round < 4; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        loop.invokeAndWait([] {});
    }
}

// UI thread: the open dialog made from the template, or nullptr.
ui::ModalDialog* openDialog(ui::UiLoop& loop, int dialogId)
{
    for (ui::ModalDialog* dialog : loop.openDialogs()) {
        if (dialog->isOpen() && dialog->dialogId() == dialogId) return dialog;
    }
    return nullptr;
}

// Waits (bounded) for the dialog to open, saves its picture and ends it with
// the button given. Writes its list line; false when it did not open or its
// picture is not of the dialog's size.
bool saveDialog(const Running& running, int dialogId, int endWith, const std::filesystem::path& file,
                std::ostream& list)
{
    bool opened = false;
    for (int round = 0; round < 100 && !opened; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        running.loop->invokeAndWait([&] { opened = openDialog(*running.loop, dialogId) != nullptr; });
    }
    if (!opened) {
        std::fprintf(stderr, "dialog %d did not open\n", dialogId);
        return false;
    }
    letDraw(*running.loop);
    std::pair<int, int> saved, expected;
    running.loop->invokeAndWait([&] {
        ui::ModalDialog* dialog = openDialog(*running.loop, dialogId);
        saved = running.backend->saveDialogPicture(dialog->windowId(), file.string());
        expected = GtkBackend::dialogWindowSize(dialog->window());
        dialog->clickControl(endWith);
    });
    list << file.filename().string() << " " << expected.first << " " << expected.second << "\n";
    if (saved != expected) {
        std::fprintf(stderr, "%s: saved %dx%d, the dialog is %dx%d\n", file.filename().c_str(), saved.first,
                     saved.second, expected.first, expected.second);
        return false;
    }
    return true;
}

// Saves the credentials dialogs (asked for from a thread of their own, as the
// test library does, and cancelled) and the product page dialog (OK).
int saveDialogs(const Running& running, const std::string& set, const std::filesystem::path& folder,
                std::ostream& list)
{
    int failures = 0;
    for (const auto& [scheme, dialogId] : {std::pair<QvString, int>{u"NTLM", wizard_ids::kCredentialsNtlmDialog},
                                           std::pair<QvString, int>{u"Basic", wizard_ids::kCredentialsDialog}}) {
        const std::shared_ptr<IWizCredentialUI> prompt = running.model->getCredentialUI();
        auto answer = std::async(std::launch::async, [prompt, scheme] {
            sockets::jinet::JUserCredentials record;
            return prompt->promptCredentials(scheme, u"Proxy 127.0.51.1 : 3128", record).getCode();
        });
        const std::string name = set + "-" + std::to_string(dialogId) + ".png";
        if (!saveDialog(running, dialogId, ui::kIdCancel, folder / name, list)) ++failures;
        if (answer.get() != 2028) {
            std::fprintf(stderr, "%s: the prompt was not cancelled\n", name.c_str());
            ++failures;
        }
    }
    // The product page runs its dialog modally on the UI thread: queued, not waited for.
    CWizardModel* model = running.model;
    running.loop->invoke([model] { model->openProductPage(); });
    const std::string name = set + "-" + std::to_string(wizard_ids::kProductPageDialog) + ".png";
    if (!saveDialog(running, wizard_ids::kProductPageDialog, ui::kIdOk, folder / name, list)) ++failures;
    return failures;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: qv_gtk_wizard <picture folder>\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    std::ofstream list(folder / "pictures.txt");
    gWizardModule._versionText = u"Version 8.0 Build 49";
    const ui::ResourceTables resources = makeWizardResources(defaultProductSettings());

    const ui::SheetStyle sets[2] = {ui::SheetStyle::Aero, ui::SheetStyle::Wizard97};
    std::promise<Running> started[2];
    std::promise<void> ended[2];

    std::thread uiThread([&] {
        std::unique_ptr<GtkBackend> backend = GtkBackend::tryStart();
        if (!backend) {
            for (auto& promise : started) promise.set_value({});
            return;
        }
        GtkBackend* shown = backend.get();
        auto loop = ui::UiLoop::make(std::move(backend), resources);
        for (int i = 0; i < 2; ++i) {
            WizardSheetParts parts;
            parts.productAgent = std::make_shared<CKVLWizardProductAgent>();
            parts.engine = heldEngine();
            parts.set = sets[i];
            parts.shellOpener = ui::ShellOpener([](const std::u16string&, const std::vector<std::u16string>&) {
                return true;
            });
            parts.whenBuilt = [&, i, shown](CWizardModel& model, ui::WizardSheet& sheet) {
                started[i].set_value({loop, shown, &model, &sheet});
            };
            runWizardSheet(*loop, parts);
            ended[i].set_value();
        }
        loop->shutdown();
    });

    int failures = 0;
    for (int i = 0; i < 2; ++i) {
        Running running = started[i].get_future().get();
        if (!running.loop) {
            std::fputs("no display\n", stderr);
            failures = 1;
            break;
        }
        const std::string set = i == 0 ? "aero" : "wizard97";
        std::vector<int> ids;
        running.loop->invokeAndWait([&] {
            // The runners the progress pages start, as the start pages make them.
            running.model->createAdvancedRunner();
            running.model->createReportRunner();
            running.model->createValidationRunner(wizardsheet::directSpec(443));
            for (std::size_t p = 0; p < running.sheet->pageCount(); ++p) ids.push_back(running.sheet->page(p).dialogId());
        });
        for (const int id : ids) {
            running.loop->invokeAndWait([&] { running.model->goToPage(id); });
            letDraw(*running.loop);
            int shownId = 0;
            std::pair<int, int> size;
            const std::string name = set + "-" + std::to_string(id) + ".png";
            running.loop->invokeAndWait([&] {
                shownId = running.sheet->currentPageId();
                size = running.backend->saveSheetPicture((folder / name).string());
            });
            if (shownId != id) {
                std::fprintf(stderr, "%s: page %d showed %d\n", set.c_str(), id, shownId);
                ++failures;
            }
            list << name << " " << size.first << " " << size.second << "\n";
        }
        failures += saveDialogs(running, set, folder, list);
        running.loop->invokeAndWait([&] {
            running.sheet->setWizardButtons(ui::kButtonFinish);
            running.sheet->showWizardButtons(ui::kAllWizardButtons, ui::kAllWizardButtons);
            running.sheet->pressFinish();
        });
        ended[i].get_future().get();
    }
    uiThread.join();
    return failures == 0 ? 0 : 1;
}
