#pragma once
// The test sheet: four pages that between them use every control kind, with
// pages that record what the sheet and the controls tell them. Shared by the
// scripted tests and the programs that the GTK and terminal walks run.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "wizard/app/ui/ModalDialog.h"
#include "wizard/app/ui/WizardSheet.h"

namespace testsheet {

// Dialog ids of the four pages and of the test dialog.
inline constexpr int kWelcomePage = 101;
inline constexpr int kEntryPage = 102;
inline constexpr int kProgressPage = 103;
inline constexpr int kDonePage = 104;
inline constexpr int kQuestionDialog = 150;

// Control ids.
inline constexpr int kTitle = 1000;
inline constexpr int kIntro = 1001;
inline constexpr int kCheck = 1002;
inline constexpr int kRadioFirst = 1003;
inline constexpr int kRadioSecond = 1004;
inline constexpr int kCommandLink = 1005;
inline constexpr int kLink = 1006;
inline constexpr int kWarningBitmap = 1074;
inline constexpr int kGroup = 1010;
inline constexpr int kNameEdit = 1011;
inline constexpr int kPasswordEdit = 1012;
inline constexpr int kPushButton = 1013;
inline constexpr int kProgress = 1020;
inline constexpr int kList = 1021;
inline constexpr int kDoneText = 1030;
inline constexpr int kDialogEdit = 1040;

// The message the progress page takes: wParam is the new position.
inline constexpr std::uint32_t kProgressMessage = ui::kWmUser + 1;

const ui::ResourceTables& resources();

struct Delivered {
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
    std::thread::id thread;
};

// A page that records its calls and answers what the test sets.
class RecordingPage : public ui::WizardPage
{
public:
    RecordingPage(int dialogId, bool exterior);

    int nextAnswer = 0;
    int backAnswer = 0;
    bool finishAnswer = true;
    bool queryCancelAnswer = true;
    // Runs inside onSetActive (a page's button requests).
    std::function<void(RecordingPage&)> whenActive;
    // Runs after a command is recorded (a page opening a dialog).
    std::function<void(RecordingPage&, int controlId)> whenCommand;

    int inits = 0;
    int activations = 0;
    std::vector<std::pair<int, ui::CommandCode>> commands;
    std::vector<ui::NotifyEvent> notifications;
    std::vector<Delivered> messages;

    void onInit() override;
    void onSetActive() override;
    int onWizNext() override { return nextAnswer; }
    int onWizBack() override { return backAnswer; }
    bool onWizFinish() override { return finishAnswer; }
    bool onQueryCancel() override { return queryCancelAnswer; }
    void onCommand(int controlId, ui::CommandCode code) override;
    void onNotify(const ui::NotifyEvent& event) override;
    void onMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;
};

// The sheet with its four pages in order; pages[i] is page i of the sheet.
struct TestSheet {
    std::unique_ptr<ui::WizardSheet> sheet;
    std::vector<RecordingPage*> pages;
};
TestSheet makeTestSheet(ui::SheetStyle style);
// Sets each page's buttons as a wizard would on activation: Next and Cancel,
// Back from the second page on, Finish (shown only there) on the last.
void useWizardButtons(TestSheet& made);

// A dialog with an edit, OK and Cancel; keeps the edit's text when it ends
// (its window is gone once DoModal returns).
class QuestionDialog : public ui::ModalDialog
{
public:
    QuestionDialog() : ui::ModalDialog(kQuestionDialog) {}

    std::u16string answerText;

    void onCommand(int controlId, ui::CommandCode code) override
    {
        if (controlId == ui::kIdOk) answerText = window().text(kDialogEdit);
        ui::ModalDialog::onCommand(controlId, code);
    }
};

}  // namespace testsheet
