// The test sheet in the GTK backend, in both styles, for the walk under
// Xvfb: a UI thread of its own runs GTK; this thread drives the sheet
// through the widgets and saves a picture of the sheet window on each page.
//   qv_gtk_sheet <picture folder>
// Writes <folder>/pictures.txt ("<file> <width> <height>" a line) and ends
// with 0 when both sheets finished.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "tests/wizard/app/ui/TestSheet.h"
#include "wizard/app/ui/SheetDriver.h"
#include "wizard/app/ui/gtk/GtkBackend.h"

namespace {

using namespace testsheet;
using ui::gtkbackend::GtkBackend;

// The scripted driver's calls, passed through the GTK widgets.
class GtkSheetDriver : public ui::SheetDriver
{
public:
    // Drives a sheet that runs modally on the UI thread; every widget action goes through
    // onUiThread, so GTK is touched only there.
    GtkSheetDriver(std::shared_ptr<ui::UiLoop> loop, ui::WizardSheet& sheet, GtkBackend& backend)
        : ui::SheetDriver(std::move(loop), sheet), _backend(backend)
    {
    }

    void press(ui::WizardButton button) override
    {
        onUiThread([&] { gtk_button_clicked(GTK_BUTTON(_backend.buttonWidget(button))); });
    }

    void click(int controlId) override
    {
        onUiThread([&] {
            GtkWidget* widget = _widget(controlId);
            // A button gets a real click and a label is treated as a link, with activate-link
            // emitted for the URI "#"; any other widget, including null when no page is current,
            // is ignored.
            if (GTK_IS_BUTTON(widget)) {
                gtk_button_clicked(GTK_BUTTON(widget));
            } else if (GTK_IS_LABEL(widget)) {
                gboolean handled = FALSE;
                g_signal_emit_by_name(widget, "activate-link", "#", &handled);
            }
        });
    }

    void type(int controlId, const std::u16string& text) override
    {
        onUiThread([&] {
            GtkEntry* entry = GTK_ENTRY(_widget(controlId));
            // Appends to the entry's current text, as typing would, instead of replacing it; the
            // UTF-16 text is converted to UTF-8 for GTK.
            const std::string typed = std::string(gtk_entry_get_text(entry)) + ui::gtkbackend::utf8Of(text);
            gtk_entry_set_text(entry, typed.c_str());
        });
    }

    // Lets GTK lay out and draw, then saves the sheet window.
    std::pair<int, int> picture(const std::filesystem::path& path)
    {
        // Four 100 ms pauses, each followed by an empty UI-thread task, give GTK time to handle
        // queued layout and drawing before the capture.
        for (int round = 0; round < 4; ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            onUiThread([] {});
        }
        std::pair<int, int> size;
        onUiThread([&] { size = _backend.saveSheetPicture(path.string()); });
        return size;
    }

private:
    GtkWidget* _widget(int controlId)
    {
        ui::WizardPage* page = _sheet.currentPage();
        return page ? _backend.controlWidget(page->windowId(), controlId) : nullptr;
    }

    GtkBackend& _backend;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: qv_gtk_sheet <picture folder>\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    // save below adds one line here per picture.
    std::ofstream list(folder / "pictures.txt");

    struct Running {
        std::shared_ptr<ui::UiLoop> loop;
        GtkBackend* backend;
        TestSheet* sheet;
    };
    // One pair per style: started hands main the loop, backend and sheet, and ended carries the
    // sheet's result once runModal returns.
    std::promise<Running> started[2];
    std::promise<ui::SheetEnd> ended[2];
    const ui::SheetStyle styles[2] = {ui::SheetStyle::Aero, ui::SheetStyle::Wizard97};

    std::thread uiThread([&] {
        std::unique_ptr<GtkBackend> backend = GtkBackend::tryStart();
        if (!backend) {
            // Without a backend every started promise gets a null loop, so main prints "no
            // display" and stops before it waits on any ended future.
            for (auto& promise : started) promise.set_value({nullptr, nullptr, nullptr});
            return;
        }
        GtkBackend* shown = backend.get();
        auto loop = ui::UiLoop::make(std::move(backend), resources());
        for (int i = 0; i < 2; ++i) {
            // made lives only for this iteration; main uses its pointer only until Finish ends
            // runModal and ended is set.
            TestSheet made = makeTestSheet(styles[i]);
            useWizardButtons(made);
            started[i].set_value({loop, shown, &made});
            ended[i].set_value(made.sheet->runModal(*loop));
        }
        loop->shutdown();
    });

    int failures = 0;
    for (int i = 0; i < 2; ++i) {
        // Blocks until the UI thread has built sheet i and is about to run it.
        Running running = started[i].get_future().get();
        if (!running.loop) {
            std::fputs("no display\n", stderr);
            failures = 1;
            break;
        }
        const std::string style = i == 0 ? "aero" : "wizard97";
        GtkSheetDriver driver(running.loop, *running.sheet->sheet, *running.backend);
        const auto save = [&](int page) {
            const std::string name = style + "-page" + std::to_string(page) + ".png";
            const auto [width, height] = driver.picture(folder / name);
            list << name << " " << width << " " << height << "\n";
        };
        // Page one sets the check box, the second radio button and the link; after Next, page two
        // gets both entries typed and its push button clicked.
        driver.click(kCheck);
        driver.click(kRadioSecond);
        driver.click(kLink);
        save(1);
        driver.press(ui::kButtonNext);
        driver.type(kNameEdit, u"anna");
        driver.type(kPasswordEdit, u"s3cret");
        driver.click(kPushButton);
        save(2);
        driver.press(ui::kButtonNext);
        ui::WindowId progressWindow = 0;
        // The progress page's id is read on the UI thread, then a progress message with 60 is
        // posted to it, which the check below expects as progressPos.
        driver.onUiThread([&] { progressWindow = running.sheet->pages[2]->windowId(); });
        running.loop->post(progressWindow, kProgressMessage, 60, 0);
        driver.pickRow(kList, 1);
        save(3);
        driver.press(ui::kButtonNext);
        save(4);
        // What the widgets told the pages.
        bool toldPages = false;
        // Expects the check box and second radio on, the first radio off, one notification on page
        // one, both typed texts and one command on page two, and the bar at 60.
        driver.onUiThread([&] {
            RecordingPage& first = *running.sheet->pages[0];
            RecordingPage& second = *running.sheet->pages[1];
            toldPages = first.window().isChecked(kCheck) && first.window().isChecked(kRadioSecond) &&
                        !first.window().isChecked(kRadioFirst) && first.notifications.size() == 1 &&
                        second.window().text(kNameEdit) == u"anna" && second.window().text(kPasswordEdit) == u"s3cret" &&
                        second.commands.size() == 1 &&
                        running.sheet->pages[2]->window().control(kProgress)->progressPos == 60;
        });
        if (!toldPages) {
            driver.onUiThread([&] {
                RecordingPage& first = *running.sheet->pages[0];
                RecordingPage& second = *running.sheet->pages[1];
                // Prints every checked value so a failure shows which one differed.
                std::fprintf(stderr, "check %d radio %d/%d notes %zu name %d pass %d commands %zu progress %d\n",
                             first.window().isChecked(kCheck), first.window().isChecked(kRadioFirst),
                             first.window().isChecked(kRadioSecond), first.notifications.size(),
                             second.window().text(kNameEdit) == u"anna", second.window().text(kPasswordEdit) == u"s3cret",
                             second.commands.size(), running.sheet->pages[2]->window().control(kProgress)->progressPos);
            });
            std::fprintf(stderr, "%s: the pages were not told what the widgets did\n", style.c_str());
            ++failures;
        }
        driver.press(ui::kButtonFinish);
        // Waits for runModal's result; anything but Finished counts as a failure.
        if (ended[i].get_future().get() != ui::SheetEnd::Finished) {
            std::fprintf(stderr, "%s: the sheet did not finish\n", style.c_str());
            ++failures;
        }
    }
    uiThread.join();
    // Exit 0 only when both sheets passed; 2 is used only for a usage error.
    return failures == 0 ? 0 : 1;
}
