// The test sheet in the terminal backend, for the walk that tmux drives.
//   qv_terminal_sheet <aero|wizard97> <result file> [crash]
// With "crash", toggling the first check box raises SIGSEGV; the
// exception filter puts the terminal back as the wizard's crash path does.
// The page buttons are set as a wizard would; the entry page's push button
// opens the question dialog, and the progress page gets a posted progress
// message from another thread. After the terminal is put back, the result
// file says how the sheet ended and what the dialog answered.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "tests/wizard/app/ui/TestSheet.h"
#include "wizard/app/ui/UserInterfaceRun.h"
#include "platform/crash/ExceptionDispatcher.h"
#include "wizard/app/ui/terminal/TerminalBackend.h"

namespace {

int32_t restoreTerminalFilter(platform::crash::ExceptionPointers*)
{
    ui::terminal::restoreTerminalAfterCrash();
    return 0;  // go on to the default handling: the process ends
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace testsheet;
    if (argc != 3 && argc != 4) {
        std::fputs("usage: qv_terminal_sheet <aero|wizard97> <result file> [crash]\n", stderr);
        return 2;
    }
    const ui::SheetStyle style = std::string(argv[1]) == "aero" ? ui::SheetStyle::Aero : ui::SheetStyle::Wizard97;
    std::string ended = "not run";
    std::string dialogAnswer = "none";
    std::thread poster;
    const QvResult result = ui::runUserInterface(
        resources(),
        [&](ui::UiLoop& loop) {
            TestSheet made = makeTestSheet(style);
            useWizardButtons(made);
            if (argc == 4 && std::string(argv[3]) == "crash") {
                platform::crash::setUnhandledExceptionFilter(restoreTerminalFilter);
                made.pages[0]->whenCommand = [](RecordingPage&, int controlId) {
                    if (controlId == kCheck) std::raise(SIGSEGV);
                };
            }
            made.pages[1]->whenCommand = [&](RecordingPage& page, int controlId) {
                if (controlId != kPushButton) return;
                QuestionDialog dialog;
                const int answer = page.loop().doModal(dialog);
                dialogAnswer = std::to_string(answer) + ":" + std::string(dialog.answerText.begin(), dialog.answerText.end());
            };
            made.pages[2]->whenActive = [&, previous = made.pages[2]->whenActive](RecordingPage& page) {
                previous(page);
                if (poster.joinable()) return;
                poster = std::thread([shared = page.sharedLoop(), window = page.windowId()] {
                    shared->post(window, kProgressMessage, 42, 0);
                });
            };
            const ui::SheetEnd end = made.sheet->runModal(loop);
            ended = end == ui::SheetEnd::Finished ? "finished" : "cancelled";
            return QvResult(QvError::eNoError);
        },
        [] { return ui::terminal::TerminalBackend::tryStart(); });
    if (poster.joinable()) poster.join();
    std::ofstream(argv[2]) << ended << " " << dialogAnswer << " " << result.getCode() << "\n";
    return result.failed() ? 1 : 0;
}
