// The test sheet in the terminal backend, for the walk that tmux drives.
//   qv_terminal_sheet <aero|wizard97> <result file>
// The page buttons are set as a wizard would; the entry page's push button
// opens the question dialog, and the progress page gets a posted progress
// message from another thread. After the terminal is put back, the result
// file says how the sheet ended and what the dialog answered.
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "tests/wizard/app/ui/TestSheet.h"
#include "wizard/app/ui/UserInterfaceRun.h"
#include "wizard/app/ui/terminal/TerminalBackend.h"

int main(int argc, char** argv)
{
    using namespace testsheet;
    if (argc != 3) {
        std::fputs("usage: qv_terminal_sheet <aero|wizard97> <result file>\n", stderr);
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
