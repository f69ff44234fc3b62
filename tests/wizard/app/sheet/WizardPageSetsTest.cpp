// The two page sets as the wizard builds them: order, headers, exterior pages,
// caption, and the version text of the welcome pages.
#include <gtest/gtest.h>

#include "tests/wizard/app/sheet/WizardSheetHarness.h"
#include "wizard/app/CWizardModule.h"
#include "wizard/app/resources/WizardIds.h"
#include "wizard/app/ui/UiLoop.h"

namespace wizardsheet {
namespace {

struct ExpectedPage {
    int dialogId;
    std::u16string title;     // empty: exterior
    std::u16string subtitle;
};

struct PageSetCase {
    ui::SheetStyle set;
    std::vector<ExpectedPage> pages;
};

const std::u16string kDetection = u"Detection and Verification";
const std::u16string kDetecting = u"Detecting and Verifying Connections";
const std::u16string kReport = u"Technical Report";

// Expected pages per set, in sheet order: 13 for Aero and 14 for Wizard97. Wizard97 has exterior
// pages 151 first and 152 near the end.
std::vector<PageSetCase> pageSetCases()
{
    return {
        {ui::SheetStyle::Aero,
         {{169, u"Welcome to the Tessarin Connection Wizard",
           u"This wizard will help you set up the optimal connection settings for Tessarin"},
          {160, u"Configuration", u"Configure Connection Wizard Parameters"},
          {161, u"Advanced Settings", u"Specify Additional Tests"},
          {167, kDetection, kDetecting},
          {172, u"Connection Methods", u"Select Connection Method"},
          {168, u"Validation", u"Validating Connections"},
          {173, u"Summary", u"Validation results"},
          {164, kReport, kReport},
          {163, kReport, kReport},
          {174, kReport, kReport},
          {154, kDetection, kDetecting},
          {170, u"Connection Summary", u"Choose Followup Action"},
          {171, u"Technical Report", u"Contact Technical Support"}}},
        {ui::SheetStyle::Wizard97,
         {{151, u"", u""},
          {153, u"Welcome", u"Specify Wizard Mode"},
          {160, u"Configuration", u"Configure Connection Wizard Parameters"},
          {161, u"Advanced Settings", u"Specify Additional Tests"},
          {167, kDetection, kDetecting},
          {165, u"Connection Methods", u"Select Connection Method"},
          {168, u"Validation", u"Validating Connections"},
          {162, u"Summary", u"Validation results"},
          {164, kReport, kReport},
          {163, kReport, kReport},
          {154, kDetection, kDetecting},
          {152, u"", u""},
          {158, u"Connection Summary", u"Choose Followup Action"},
          {159, u"Technical Report", u"Contact Technical Support"}}},
    };
}

TEST(WizardPageSetsTest, EachSetHasItsPagesInOrderWithTheirHeadersAndTheWelcomeShowsTheVersion)
{
    // The module-wide version text is set before any sheet is built, so each welcome page shows
    // it. The value stays set after this test.
    gWizardModule._versionText = u"Version 8.0 Build 49";
    for (const PageSetCase& expected : pageSetCases()) {
        SCOPED_TRACE(expected.set == ui::SheetStyle::Aero ? "Aero" : "Wizard97");
        WizardSheetHarness harness(std::make_shared<FakeTestEngine>(), {expected.set});
        // Every read of the sheet and its resources happens on the UI thread. A failed ASSERT
        // inside the lambda ends only the lambda.
        harness.onUi([&] {
            ui::WizardSheet& sheet = harness.sheet();
            const ui::ResourceTables& strings = harness.loop().resources();
            EXPECT_EQ(strings.string(sheet.captionId()), u"Tessarin Connection Wizard");
            EXPECT_EQ(sheet.iconId(), 128);
            EXPECT_EQ(sheet.style(), expected.set);
            ASSERT_EQ(sheet.pageCount(), expected.pages.size());
            for (std::size_t i = 0; i < expected.pages.size(); ++i) {
                const ui::WizardPage& page = sheet.page(i);
                const ExpectedPage& want = expected.pages[i];
                SCOPED_TRACE(want.dialogId);
                EXPECT_EQ(page.dialogId(), want.dialogId);
                // Each page must also have its dialog template in the loaded resources.
                EXPECT_NE(strings.dialog(want.dialogId), nullptr);
                EXPECT_EQ(page.isExterior(), want.title.empty());
                EXPECT_EQ(strings.string(page.headerTitleId()), want.title);
                EXPECT_EQ(strings.string(page.headerSubtitleId()), want.subtitle);
            }
            // A freshly built sheet shows the first page of its set.
            EXPECT_EQ(sheet.currentPageId(), expected.pages.front().dialogId);
            EXPECT_EQ(harness.control(wizard_ids::kVersionText)->text, u"Version 8.0 Build 49");
        });
    }
}

TEST(WizardPageSetsTest, TheExteriorPagesHaveABoldTitleAndTheWatermark)
{
    WizardSheetHarness harness(std::make_shared<FakeTestEngine>(), {ui::SheetStyle::Wizard97});
    harness.onUi([&] {
        // Both Wizard97 exterior pages, welcome and finish, must contain a title control of the
        // title-label kind.
        EXPECT_EQ(ui::WizardSheet::kWatermarkBitmapId, 201);
        for (const int id : {wizard_ids::kWelcome97, wizard_ids::kFinish97}) {
            const ui::DialogTemplate* page = harness.loop().resources().dialog(id);
            ASSERT_NE(page, nullptr);
            const auto title = std::find_if(page->controls.begin(), page->controls.end(),
                                            [](const ui::ControlTemplate& c) { return c.id == wizard_ids::kTitle; });
            ASSERT_NE(title, page->controls.end());
            EXPECT_EQ(title->kind, ui::ControlKind::TitleLabel);
        }
    });
}

TEST(WizardPageSetsTest, TheCredentialsDialogsHideTheirCheckBoxesAndOnlyTheNtlmOneHasADomain)
{
    WizardSheetHarness harness(std::make_shared<FakeTestEngine>());
    harness.onUi([&] {
        // Expects control 1024 only in dialog 155. Controls 1027 and 1028 must be present and
        // hidden in both dialogs, and 1026 must carry the password flag.
        for (const auto& [id, domain] : {std::pair{155, true}, std::pair{156, false}}) {
            const ui::DialogTemplate* dialog = harness.loop().resources().dialog(id);
            ASSERT_NE(dialog, nullptr);
            const auto find = [&](int control) {
                return std::find_if(dialog->controls.begin(), dialog->controls.end(),
                                    [control](const ui::ControlTemplate& c) { return c.id == control; });
            };
            EXPECT_EQ(find(1024) != dialog->controls.end(), domain);
            for (const int hidden : {1027, 1028}) {
                ASSERT_NE(find(hidden), dialog->controls.end());
                EXPECT_TRUE(find(hidden)->flags & ui::kHidden);
            }
            EXPECT_TRUE(find(1026)->flags & ui::kPassword);
        }
    });
}

}  // namespace
}  // namespace wizardsheet
