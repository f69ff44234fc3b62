// The wizard's two page sets in the GTK backend, for the pictures under Xvfb:
// every page of each set is shown in turn (runs are held at their start by the
// fake test engine, so each page stays put) and the sheet window is saved.
//   qv_gtk_wizard <picture folder>
// Writes <folder>/pictures.txt ("<file> <width> <height>" a line), named by
// page set and dialog id ("aero-169.png"), and ends with 0 when both sheets
// ended.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "tests/wizard/app/sheet/FakeTestEngine.h"
#include "tests/wizard/app/sheet/TestSpecs.h"
#include "wizard/app/CKVLWizardProductAgent.h"
#include "wizard/app/CWizardModule.h"
#include "wizard/app/resources/WizardResources.h"
#include "wizard/app/sheet/WizardSheetRun.h"
#include "wizard/app/ui/UiLoop.h"
#include "wizard/app/ui/gtk/GtkBackend.h"
#include "wizard/lib/Config/WizProductSettings.h"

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

    struct Running {
        std::shared_ptr<ui::UiLoop> loop;
        GtkBackend* backend = nullptr;
        CWizardModel* model = nullptr;
        ui::WizardSheet* sheet = nullptr;
    };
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
            for (int round = 0; round < 4; ++round) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                running.loop->invokeAndWait([] {});
            }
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
