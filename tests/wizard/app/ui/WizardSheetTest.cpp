// The sheet's navigation, its ends and its wizard buttons, driven through the
// scripted backend in both styles.
#include <gtest/gtest.h>

#include "tests/wizard/app/ui/ScriptedSheetHarness.h"

namespace wizard_sheet_test {

using namespace testsheet;
using ui::SheetEnd;
using ui::SheetStyle;

// Parameterized by style, so every TEST_P runs once for Aero and once for Wizard97.
class WizardSheetTest : public ::testing::TestWithParam<SheetStyle>
{
};

INSTANTIATE_TEST_SUITE_P(Styles, WizardSheetTest, ::testing::Values(SheetStyle::Aero, SheetStyle::Wizard97));

struct NavigationStep {
    std::size_t startPage;        // index reached first with plain Next presses
    ui::WizardButton press;
    // 0 moves to the neighbour in sheet order, -1 stays on the current page, and a page id jumps
    // to that page; an id not in the sheet also stays.
    int answer;                   // the page's answer to Next or Back
    int expectedPageId;
};

TEST_P(WizardSheetTest, NextAndBackFollowThePagesAnswersInSheetOrder)
{
    const NavigationStep steps[] = {
        {0, ui::kButtonNext, 0, kEntryPage},
        {0, ui::kButtonNext, kDonePage, kDonePage},
        {0, ui::kButtonNext, -1, kWelcomePage},
        {0, ui::kButtonNext, 999, kWelcomePage},      // an id not in the sheet stays
        {2, ui::kButtonBack, 0, kEntryPage},
        {3, ui::kButtonBack, 0, kProgressPage},       // sheet order, not the page visited before
        {3, ui::kButtonBack, kWelcomePage, kWelcomePage},
        {2, ui::kButtonBack, -1, kProgressPage},
        {3, ui::kButtonNext, 0, kDonePage},           // no page after the last
        {0, ui::kButtonBack, 0, kWelcomePage},        // none before the first
    };
    for (const NavigationStep& step : steps) {
        SCOPED_TRACE(::testing::Message() << "start " << step.startPage << " answer " << step.answer);
        // Each step starts a fresh sheet, so no answer or history carries over from the previous
        // step.
        ScriptedSheetHarness harness(GetParam(), [](TestSheet& sheet) {
            for (RecordingPage* page : sheet.pages) {
                page->whenActive = [](RecordingPage& p) { p.sheet().setWizardButtons(ui::kAllWizardButtons); };
            }
        });
        // Reach the start page the straight way, except the last, which is
        // reached by a jump from the first so that Back shows it is not history.
        if (step.startPage == 3) {
            harness.driver().onUiThread([&] { harness.page(0).nextAnswer = kDonePage; });
            harness.driver().press(ui::kButtonNext);
        } else {
            for (std::size_t i = 0; i < step.startPage; ++i) harness.driver().press(ui::kButtonNext);
        }
        // The ternary picks which answer field to set, to match the button about to be pressed.
        harness.driver().onUiThread([&] {
            RecordingPage& page = harness.page(step.startPage);
            (step.press == ui::kButtonNext ? page.nextAnswer : page.backAnswer) = step.answer;
        });
        harness.driver().press(step.press);
        EXPECT_EQ(harness.driver().currentPageId(), step.expectedPageId);
    }
}

TEST_P(WizardSheetTest, InitRunsOncePerPageAndSetActiveOnEveryActivation)
{
    ScriptedSheetHarness harness(GetParam(), [](TestSheet& sheet) {
        for (RecordingPage* page : sheet.pages) {
            page->whenActive = [](RecordingPage& p) { p.sheet().setWizardButtons(ui::kAllWizardButtons); };
        }
    });
    harness.driver().press(ui::kButtonNext);
    harness.driver().press(ui::kButtonBack);
    harness.driver().press(ui::kButtonNext);
    bool unknownMoved = true;
    // An unknown id answers false and leaves the current page where it is.
    harness.driver().onUiThread([&] { unknownMoved = harness.sheet().sheet->setCurSelId(4242); });
    EXPECT_FALSE(unknownMoved);
    harness.driver().onUiThread([&] { harness.sheet().sheet->setCurSelId(kWelcomePage); });
    harness.driver().onUiThread([&] {
        EXPECT_EQ(harness.sheet().sheet->currentPageId(), kWelcomePage);
        // Page 0 is activated three times: at the start, by Back, and by setCurSelId. Page 1 is
        // activated twice by the two Next presses. Page 2 was never shown, so it was never
        // initialised.
        EXPECT_EQ(harness.page(0).inits, 1);
        EXPECT_EQ(harness.page(0).activations, 3);
        EXPECT_EQ(harness.page(1).inits, 1);
        EXPECT_EQ(harness.page(1).activations, 2);
        EXPECT_EQ(harness.page(2).inits, 0);
    });
}

TEST_P(WizardSheetTest, FinishEndsTheRunAndDestroysThePagesWindows)
{
    ScriptedSheetHarness harness(GetParam(), [](TestSheet& sheet) {
        sheet.pages[0]->whenActive = [](RecordingPage& p) { p.sheet().setWizardButtons(ui::kButtonFinish); };
    });
    ui::WindowId pageWindow = 0;
    harness.driver().onUiThread([&] {
        // Refusing Finish must keep the sheet running. The window id is taken now so that its
        // destruction can be checked after the end.
        harness.page(0).finishAnswer = false;
        pageWindow = harness.page(0).windowId();
    });
    harness.driver().press(ui::kButtonFinish);
    EXPECT_FALSE(harness.hasEnded());
    harness.driver().onUiThread([&] { harness.page(0).finishAnswer = true; });
    harness.driver().press(ui::kButtonFinish);
    EXPECT_EQ(harness.waitForEnd(), SheetEnd::Finished);
    EXPECT_FALSE(harness.loop().hasWindow(pageWindow));
}

TEST_P(WizardSheetTest, CancelAndTheCloseBoxEndOnlyWhenQueryCancelAgrees)
{
    for (const bool byCloseBox : {false, true}) {
        ScriptedSheetHarness harness(GetParam());
        // The page refuses cancel, so neither Cancel nor the close box may end the sheet until the
        // answer is changed.
        harness.driver().onUiThread([&] { harness.page(0).queryCancelAnswer = false; });
        byCloseBox ? harness.driver().closeWindow() : harness.driver().press(ui::kButtonCancel);
        EXPECT_FALSE(harness.hasEnded());
        harness.driver().onUiThread([&] { harness.page(0).queryCancelAnswer = true; });
        byCloseBox ? harness.driver().closeWindow() : harness.driver().press(ui::kButtonCancel);
        EXPECT_EQ(harness.waitForEnd(), SheetEnd::Cancelled);
    }
}

TEST_P(WizardSheetTest, EnabledButtonsFollowEachRequestExactly)
{
    ScriptedSheetHarness harness(GetParam());
    // The requests include the empty set and Cancel alone; each button must be enabled exactly
    // when its bit is in the request.
    for (const ui::WizardButtons request :
         {0u, unsigned(ui::kButtonNext), unsigned(ui::kButtonBack | ui::kButtonFinish), unsigned(ui::kAllWizardButtons),
          unsigned(ui::kButtonCancel)}) {
        harness.driver().onUiThread([&] {
            ui::WizardSheet& sheet = *harness.sheet().sheet;
            sheet.setWizardButtons(request);
            for (const ui::WizardButton button : {ui::kButtonBack, ui::kButtonNext, ui::kButtonFinish, ui::kButtonCancel}) {
                EXPECT_EQ(sheet.isEnabled(button), (request & button) != 0) << request << " " << button;
            }
        });
    }
    // A disabled Next does nothing.
    harness.driver().press(ui::kButtonNext);
    // The sheet stays on the welcome page after the ignored press.
    EXPECT_EQ(harness.driver().currentPageId(), kWelcomePage);
}

TEST_P(WizardSheetTest, ShownButtonsAndRenamedButtonsFollowTheRequests)
{
    ScriptedSheetHarness harness(GetParam());
    const bool aero = GetParam() == SheetStyle::Aero;
    harness.driver().onUiThread([&] {
        ui::WizardSheet& sheet = *harness.sheet().sheet;
        // Only Next is shown within the mask Back|Next. Aero then hides Back, while Wizard97 still
        // shows it.
        sheet.showWizardButtons(ui::kButtonNext, ui::kButtonBack | ui::kButtonNext);
        EXPECT_EQ(sheet.isShown(ui::kButtonBack), !aero);
        EXPECT_TRUE(sheet.isShown(ui::kButtonNext));
        // Showing Back with the mask Back alone leaves Next shown as it was.
        sheet.showWizardButtons(ui::kButtonBack, ui::kButtonBack);
        EXPECT_TRUE(sheet.isShown(ui::kButtonBack));
        EXPECT_TRUE(sheet.isShown(ui::kButtonNext));
        sheet.setButtonText(ui::kButtonNext, u"&Start");
        sheet.setButtonText(ui::kButtonCancel, u"&Stop");
        sheet.setWizardButtons(ui::kAllWizardButtons);
    });
    // The renamed texts are kept after a move to the next page.
    harness.driver().press(ui::kButtonNext);
    harness.driver().onUiThread([&] {
        ui::WizardSheet& sheet = *harness.sheet().sheet;
        EXPECT_EQ(sheet.buttonText(ui::kButtonNext), u"&Start");
        EXPECT_EQ(sheet.buttonText(ui::kButtonCancel), u"&Stop");
        sheet.setButtonText(ui::kButtonNext, u"&Next >");
        EXPECT_EQ(sheet.buttonText(ui::kButtonNext), u"&Next >");
    });
}

TEST_P(WizardSheetTest, CancelToCloseLeavesOnlyFinish)
{
    ScriptedSheetHarness harness(GetParam());
    harness.driver().onUiThread([&] {
        ui::WizardSheet& sheet = *harness.sheet().sheet;
        // After cancelToClose, Cancel stays disabled even when setWizardButtons asks for every
        // button.
        sheet.cancelToClose();
        sheet.setWizardButtons(ui::kAllWizardButtons);
        EXPECT_FALSE(sheet.isEnabled(ui::kButtonCancel));
    });
    harness.driver().press(ui::kButtonCancel);
    // Neither Cancel nor the close box ends the sheet now; only Finish does.
    harness.driver().closeWindow();
    EXPECT_FALSE(harness.hasEnded());
    harness.driver().press(ui::kButtonFinish);
    EXPECT_EQ(harness.waitForEnd(), SheetEnd::Finished);
}

}  // namespace wizard_sheet_test
