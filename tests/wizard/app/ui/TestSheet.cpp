/*
 * Builds the test wizard from a static resource table of page and dialog templates and strings,
 * and a sheet of four RecordingPage objects. The pages' handlers count and record what the sheet
 * calls, keeping the records in public fields. Their whenActive and whenCommand hooks let a test
 * act inside those handlers. useWizardButtons installs a whenActive that sets the buttons for each
 * page's place. makeTestSheet adds the pages in the order welcome, entry, progress, done.
 */
#include "tests/wizard/app/ui/TestSheet.h"

namespace testsheet {

using ui::ControlKind;

namespace {

// Fills a ControlTemplate in field order; flags and note default to none for controls that need
// neither.
ui::ControlTemplate control(int id, ControlKind kind, std::u16string text, int x, int y, int width, int height,
                            unsigned flags = 0, std::u16string note = {})
{
    return ui::ControlTemplate{id, kind, std::move(text), x, y, width, height, flags, std::move(note)};
}

}  // namespace

const ui::ResourceTables& resources()
{
    // A function-local static is built once, on the first call, and every caller gets the same
    // tables by reference. The first map gives each template id its width, height and controls.
    // The second pairs string ids with texts; ids 2 to 5 are the ones RecordingPage picks.
    static const ui::ResourceTables tables{
        {
            {kWelcomePage,
             {kWelcomePage, 317, 193,
              {
                  control(kTitle, ControlKind::TitleLabel, u"Welcome to the test", 115, 8, 195, 24),
                  control(kIntro, ControlKind::Label, u"This sheet shows every kind of control.", 115, 36, 195, 16),
                  control(kCheck, ControlKind::CheckBox, u"&Remember the choice", 115, 56, 195, 10),
                  control(kRadioFirst, ControlKind::RadioButton, u"&First way", 115, 70, 95, 10, ui::kGroupStart | ui::kChecked),
                  control(kRadioSecond, ControlKind::RadioButton, u"&Second way", 215, 70, 95, 10),
                  control(kCommandLink, ControlKind::CommandLink, u"&Advanced Mode", 115, 84, 195, 28, 0,
                   u"Choose the settings yourself."),
                  control(kLink, ControlKind::Link, u"Read the <a>help pages</a>.", 115, 118, 195, 10),
                  control(kWarningBitmap, ControlKind::Bitmap, u"1074", 115, 134, 20, 20),
              }}},
            {kEntryPage,
             {kEntryPage, 317, 143,
              {
                  control(kGroup, ControlKind::GroupBox, u"Sign in", 21, 4, 275, 70),
                  control(kNameEdit, ControlKind::Edit, u"", 31, 18, 180, 14),
                  control(kPasswordEdit, ControlKind::Edit, u"", 31, 38, 180, 14, ui::kPassword),
                  control(kPushButton, ControlKind::PushButton, u"&Test", 221, 38, 60, 14),
              }}},
            {kProgressPage,
             {kProgressPage, 317, 143,
              {
                  control(kProgress, ControlKind::ProgressBar, u"", 21, 4, 275, 12),
                  control(kList, ControlKind::ListView, u"", 21, 22, 275, 60),
              }}},
            {kDonePage,
             {kDonePage, 317, 193,
              {
                  control(kDoneText, ControlKind::TitleLabel, u"All done", 115, 8, 195, 24),
              }}},
            {kQuestionDialog,
             {kQuestionDialog, 200, 80,
              {
                  control(kDialogEdit, ControlKind::Edit, u"", 10, 10, 180, 14),
                  control(ui::kIdOk, ControlKind::PushButton, u"OK", 80, 55, 50, 14),
                  control(ui::kIdCancel, ControlKind::PushButton, u"Cancel", 140, 55, 50, 14),
              }}},
        },
        {
            {1, u"Test Wizard"},
            {2, u"Sign in"},
            {3, u"Give a name and a password."},
            {4, u"Testing"},
            {5, u"The test runs; its progress shows here."},
        },
    };
    return tables;
}

RecordingPage::RecordingPage(int dialogId, bool exterior)
    : ui::WizardPage(dialogId, exterior ? 0 : (dialogId == kEntryPage ? 2 : 4),
                     exterior ? 0 : (dialogId == kEntryPage ? 3 : 5), exterior)
{
}

void RecordingPage::onInit()
{
    ++inits;
    // Only the progress page fills its list, three rows under one header, and sets its bar's range
    // to 0 to 100.
    if (dialogId() == kProgressPage) {
        window().setColumnHeader(kList, u"Step");
        window().setRows(kList, {u"Find the proxy", u"Test the connection", u"Store the settings"});
        window().setProgressRange(kProgress, 0, 100);
    }
}

void RecordingPage::onSetActive()
{
    // The count rises before the hook runs, so a hook sees its own activation counted.
    ++activations;
    if (whenActive) whenActive(*this);
}

void RecordingPage::onCommand(int controlId, ui::CommandCode code)
{
    // Recorded before the hook runs, so the hook's own effects come after this command in the
    // record.
    commands.emplace_back(controlId, code);
    if (whenCommand) whenCommand(*this, controlId);
}

void RecordingPage::onNotify(const ui::NotifyEvent& event)
{
    notifications.push_back(event);
}

void RecordingPage::onMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    // Each message is stored with the thread that handled it, so tests can check it arrived on the
    // UI thread. kProgressMessage moves the bar only while the page is open; wParam 40 sets
    // position 40 of 0 to 100.
    messages.push_back({message, wParam, lParam, std::this_thread::get_id()});
    if (message == kProgressMessage && isOpen()) window().setProgressPos(kProgress, static_cast<int>(wParam));
}

TestSheet makeTestSheet(ui::SheetStyle style)
{
    TestSheet made;
    // pages holds raw pointers taken before each page moves into the sheet, so they point at the
    // sheet's own pages.
    made.sheet = std::make_unique<ui::WizardSheet>(1, 128, style);
    // The welcome and done pages are exterior; the entry and progress pages are interior.
    for (const auto& [id, exterior] : {std::pair{kWelcomePage, true}, std::pair{kEntryPage, false},
                                       std::pair{kProgressPage, false}, std::pair{kDonePage, true}}) {
        auto page = std::make_unique<RecordingPage>(id, exterior);
        made.pages.push_back(page.get());
        made.sheet->addPage(std::move(page));
    }
    return made;
}

void useWizardButtons(TestSheet& made)
{
    for (RecordingPage* page : made.pages) {
        // Replaces any whenActive set before on each page.
        page->whenActive = [](RecordingPage& p) {
            const bool last = p.dialogId() == kDonePage;
            // The welcome page enables Next and Cancel with no Back, the done page Back, Finish
            // and Cancel, and the others Back, Next and Cancel.
            const ui::WizardButtons back = p.dialogId() == kWelcomePage ? 0u : ui::WizardButtons(ui::kButtonBack);
            p.sheet().setWizardButtons(last ? ui::kButtonBack | ui::kButtonFinish | ui::kButtonCancel
                                            : back | ui::kButtonNext | ui::kButtonCancel);
            // The first argument leaves Finish out on every page but the done page.
            p.sheet().showWizardButtons(last ? ui::kAllWizardButtons : ui::kAllWizardButtons & ~ui::kButtonFinish,
                                        ui::kAllWizardButtons);
        };
    }
}

}  // namespace testsheet
