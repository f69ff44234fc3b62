// The summary, contact-support and finish pages, and the mended flows that
// run a second time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/wizard/app/sheet/TestSpecs.h"
#include "tests/wizard/app/sheet/WizardSheetHarness.h"
#include "wizard/app/resources/WizardIds.h"
#include "wizard/lib/Config/WizProductSettings.h"
#include "wizard/lib/Config/WizardConfig.h"

namespace closing_pages_test {
namespace {

using namespace wizardsheet;
using namespace wizard_ids;

// Drives the wizard's closing pages through a harness around a scripted fake engine, and checks
// what each page shows, which buttons it enables and where Back, Next and Finish lead. engineWith
// and runStandard are the shared setup: an engine whose standard run succeeds or fails, and a
// standard run started in either sheet style and taken past the product-page dialog. The tests
// cover the Aero summary, the Wizard97 summary choices and finish texts, going back during an
// advanced run, and restarting into a new report folder. They also cover a linked result folder,
// the contact page's texts, targets that fail to open, and the removal of empty result folders
// when the wizard ends.
std::shared_ptr<FakeTestEngine> engineWith(bool standardSucceeds)
{
    auto engine = std::make_shared<FakeTestEngine>();
    engine->scripts[RunnerMode::Standard].succeeded = standardSucceeds;
    // Only a succeeding standard run verifies a spec; a failing one keeps the empty list, so the
    // run ends with nothing verified.
    if (standardSucceeds) engine->scripts[RunnerMode::Standard].verified = {directSpec(443)};
    // The advanced script verifies one direct spec whatever the flag, so an advanced run lists
    // exactly one row.
    engine->scripts[RunnerMode::Advanced].verified = {directSpec(443)};
    return engine;
}

// Aero starts the standard run from its command link, while Wizard97 starts it with Next from the
// welcome page; in both styles the product-page dialog must be confirmed with OK before the run
// goes on.
void runStandard(WizardSheetHarness& harness, ui::SheetStyle set)
{
    if (set == ui::SheetStyle::Aero) harness.click(kRunStandard);
    else harness.press(ui::kButtonNext);
    ASSERT_TRUE(harness.waitForDialog(kProductPageDialog));
    harness.clickInDialog(kProductPageDialog, ui::kIdOk);
}

TEST(ClosingPagesTest, TheAeroSummaryRenamesItsButtonsAndLeadsToTheContactPage)
{
    WizardSheetHarness harness(engineWith(true));
    runStandard(harness, ui::SheetStyle::Aero);
    // The summary appears only after the run thread has ended, so the test waits for the page
    // instead of checking at once.
    ASSERT_TRUE(harness.waitForPage(kSummaryAero));
    harness.onUi([&] {
        EXPECT_EQ(harness.sheet().buttonText(ui::kButtonNext), u"I still have problems");
        EXPECT_EQ(harness.sheet().buttonText(ui::kButtonCancel), u"Finish");
    });
    // Only Next and Cancel are enabled and Finish stays hidden: on this page the two buttons carry
    // the renamed texts checked above.
    EXPECT_EQ(harness.enabledButtons(), ui::kButtonNext | ui::kButtonCancel);
    EXPECT_FALSE(harness.shownButtons() & ui::kButtonFinish);
    harness.press(ui::kButtonNext);
    // The renamed Next marks the model as having problems before it moves to the contact page.
    EXPECT_TRUE(harness.model().hasProblems());
    ASSERT_EQ(harness.currentPageId(), kContactSupportAero);
    // Of the three buttons, the mask leaves only Finish shown on the contact page.
    EXPECT_EQ(harness.shownButtons() & (ui::kButtonNext | ui::kButtonCancel | ui::kButtonFinish), ui::kButtonFinish);
    harness.activateLink(kSupportLink);
    // opened() records each target handed to the opener, and its last entry is the support page's
    // address.
    EXPECT_EQ(harness.opened().back(), std::u16string(u"https://www.morvane.net/tessarin/support"));
    harness.press(ui::kButtonBack);
    // Back from the contact page skips the summary and lands on the welcome page.
    EXPECT_EQ(harness.currentPageId(), kWelcomeAero);
    EXPECT_FALSE(harness.model().hasProblems());  // the welcome page clears them
}

TEST(ClosingPagesTest, Wizard97SummaryChoicesAndTheFinishText)
{
    struct Case {
        bool succeeds;
        int summaryChoice;  // 0: the run failed, no summary
        int finishText;
    };
    // Three cases take each summary choice after a successful run, paired with the finish text it
    // leads to; the fourth is a failed run, which has no summary (choice 0) and reaches the finish
    // page through the contact page.
    for (const Case c : {Case{true, kSummaryWorks, kFinishFound}, Case{true, kSummaryWorksWithProblems, kFinishFoundWithProblems},
                         Case{true, kSummaryStillFails, kFinishFoundWithProblems}, Case{false, 0, kFinishNotFound}}) {
        SCOPED_TRACE(c.summaryChoice);
        WizardSheetHarness harness(engineWith(c.succeeds), {ui::SheetStyle::Wizard97});
        runStandard(harness, ui::SheetStyle::Wizard97);
        // Next stays disabled on the page shown during the run, so the test polls until it is
        // enabled before pressing it.
        ASSERT_TRUE(harness.waitUntil([&] { return harness.sheet().isEnabled(ui::kButtonNext); }));
        harness.press(ui::kButtonNext);
        if (c.summaryChoice != 0) {
            ASSERT_EQ(harness.currentPageId(), kSummary97);
            // The "works" choice is the one checked when the summary opens.
            EXPECT_TRUE(harness.controlCopy(kSummaryWorks).checked);
            harness.click(c.summaryChoice);
            harness.press(ui::kButtonNext);
        }
        // Every choice other than "works", and the failed run's 0, passes through the contact
        // page.
        if (c.summaryChoice != kSummaryWorks) {
            ASSERT_EQ(harness.currentPageId(), kContactSupport97);
            // Back is enabled there only after a succeeding run; the WizardButtons cast gives both
            // branches of the conditional the same type.
            EXPECT_EQ(harness.enabledButtons(),
                      ui::kButtonCancel | (c.succeeds ? ui::kButtonBack | ui::kButtonNext : ui::WizardButtons(ui::kButtonNext)));
            harness.press(ui::kButtonNext);
        }
        ASSERT_EQ(harness.currentPageId(), kFinish97);
        harness.onUi([&] {
            EXPECT_EQ(harness.control(kFinishText)->text, harness.loop().resources().string(c.finishText));
            EXPECT_TRUE(harness.sheet().isCancelToClose());
        });
        // Finish is the only enabled button on the finish page, and pressing it ends the wizard.
        EXPECT_EQ(harness.enabledButtons(), ui::kButtonFinish);
        harness.press(ui::kButtonFinish);
        EXPECT_TRUE(harness.waitForEnd());
    }
}

TEST(ClosingPagesTest, BackToTheSettingsAndNextAgainRunsAFreshAdvancedRunnerWithTheEditedSettings)
{
    auto engine = engineWith(true);
    // The first advanced runner holds before its end, so Back is pressed while the run is still in
    // progress.
    engine->scripts[RunnerMode::Advanced].hold = RunScript::Hold::BeforeEnd;
    WizardSheetHarness harness(engine);
    harness.click(kConfigureAdvanced);
    harness.click(kEnableDpd);  // no product page on the way
    // The first Next leads from the configuration page to the additional tests, and the second
    // starts the advanced run.
    harness.press(ui::kButtonNext);
    harness.press(ui::kButtonNext);
    ASSERT_EQ(harness.currentPageId(), kAdvancedProgress);
    // Waiting until the runner really holds makes sure Back interrupts a live run and does not
    // follow a finished one.
    ASSERT_TRUE(engine->waitUntilHeld());
    harness.press(ui::kButtonBack);
    ASSERT_EQ(harness.currentPageId(), kAdditionalTests);  // the configure switch: the previous page
    // This toggles the IP range test off; the checks at the end show the first run started with it
    // on.
    harness.click(kTestIpRanges);
    // The first runner keeps its own copy of the script, taken when it was created, so this change
    // only lets the next runner end freely.
    engine->scripts[RunnerMode::Advanced].hold = RunScript::Hold::None;
    harness.press(ui::kButtonNext);
    ASSERT_TRUE(harness.waitForPage(kMethodsAero));
    EXPECT_TRUE(harness.model().hasSucceeded());
    EXPECT_EQ(harness.controlCopy(kMethodList).rows.size(), 1u);
    std::vector<std::shared_ptr<FakeRunner>> advanced;
    // Runners that were created but never started are left out.
    for (const auto& runner : engine->runners())
        if (runner->getMode() == RunnerMode::Advanced && runner->hasBeenStarted()) advanced.push_back(runner);
    // Two runs: the first, abandoned one and the fresh one started by the second Next.
    ASSERT_EQ(advanced.size(), 2u);
    // configAtStart is copied in startRun, so the edit made after going back shows only in the
    // second runner's record.
    EXPECT_TRUE(WizardConfig(advanced[0]->configAtStart).getEnableIpRangeTest());
    EXPECT_FALSE(WizardConfig(advanced[1]->configAtStart).getEnableIpRangeTest());
}

TEST(ClosingPagesTest, RestartingRunsTheStandardDetectionAgainIntoANewReportFolder)
{
    for (const bool secondSucceeds : {true, false}) {
        SCOPED_TRACE(secondSucceeds);
        auto engine = engineWith(true);
        // The validation run verifies one spec, so validating the selected method reaches the
        // validation-result page.
        engine->scripts[RunnerMode::Validation].verified = {directSpec(443)};
        WizardSheetHarness harness(engine);
        harness.click(kRunAdvanced);
        ASSERT_TRUE(harness.waitForDialog(kProductPageDialog));
        harness.clickInDialog(kProductPageDialog, ui::kIdOk);
        ASSERT_TRUE(harness.waitForPage(kMethodsAero));
        harness.click(kValidateSelected);
        ASSERT_TRUE(harness.waitForPage(kValidationResultAero));
        // Choosing not to store ends on the report link page and packs the first archive.
        harness.click(kDoNotStore);
        ASSERT_TRUE(harness.waitForPage(kReportLink));
        EXPECT_EQ(harness.archivesStarted(), 1);
        // The report link page is the end of the advanced path; restart from the
        // validation result as a user who went back there would.
        harness.onUi([&] { harness.model().goToPage(kValidationResultAero); });
        harness.click(kRestart);
        ASSERT_EQ(harness.currentPageId(), kWelcomeAero);
        // Each runner copies its script when it is made, so this change applies to the standard
        // runner that the restart creates.
        engine->scripts[RunnerMode::Standard].succeeded = secondSucceeds;
        runStandard(harness, ui::SheetStyle::Aero);
        ASSERT_TRUE(harness.waitForPage(secondSucceeds ? kSummaryAero : kContactSupportAero));
        // The second standard run packs a second archive into a folder of its own, as the
        // comparison below checks.
        EXPECT_EQ(harness.archivesStarted(), 2);
        const auto folders = harness.archiveResultFolders();
        ASSERT_GE(folders.size(), 2u);
        EXPECT_NE(folders[folders.size() - 1], folders[folders.size() - 2]);
        for (const auto& folder : folders) {
            const std::filesystem::path path(folder);
            EXPECT_TRUE(std::filesystem::is_directory(path));
            // Each result folder sits two levels under KVLWizardResult, inside a folder whose name
            // begins with "rpt".
            EXPECT_EQ(path.parent_path().parent_path().filename(), "KVLWizardResult");
            EXPECT_EQ(path.parent_path().filename().string().substr(0, 3), "rpt");
            // Masked to the permission bits, only the owner may read, write and enter the folder;
            // group and others get nothing.
            EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
                      std::filesystem::perms::owner_all);
        }
    }
}

TEST(ClosingPagesTest, ALinkOnTheWayToTheResultFolderFailsTheArchive)
{
    WizardSheetHarness harness(engineWith(true));
    harness.onUi([&] {
        // The logs folder is named after the user id, and its KVLWizardResult entry is replaced by
        // a link to a sibling folder.
        const auto logs = harness.privateTemp() / ("morvane-" + std::to_string(::getuid())) / "MorvaneLogs";
        std::filesystem::create_directories(logs);
        std::filesystem::create_directory(harness.privateTemp() / "elsewhere");
        // Any existing entry is removed first, since creating the link fails where a file or
        // folder already has that name.
        std::filesystem::remove_all(logs / "KVLWizardResult");
        std::filesystem::create_directory_symlink(harness.privateTemp() / "elsewhere", logs / "KVLWizardResult");
        // Creating the archive runner fails on the link, and the model keeps no runner.
        EXPECT_TRUE(harness.model().createArchiveRunner().failed());
        EXPECT_EQ(harness.model().getArchiveRunner(), nullptr);
    });
    runStandard(harness, ui::SheetStyle::Aero);
    ASSERT_TRUE(harness.waitForPage(kContactSupportAero));
    // Although the standard script succeeds, the failed archive sends the run to the contact page
    // and the model does not count it as succeeded.
    EXPECT_FALSE(harness.model().hasSucceeded());
    // Nothing was written through the link into the folder it points to.
    EXPECT_TRUE(std::filesystem::is_empty(harness.privateTemp() / "elsewhere"));
}

// After a run that verified nothing, the contact page says so first, and its
// links show their targets: the support page's address and, once packed, the
// report archive's path. After a run that worked it says nothing of the kind.
TEST(ClosingPagesTest, TheContactPageSaysWhatTheRunFoundAndWhereTheReportIs)
{
    const std::u16string support = u"https://www.morvane.net/tessarin/support";
    for (const ui::SheetStyle set : {ui::SheetStyle::Aero, ui::SheetStyle::Wizard97}) {
        for (const bool archivePacked : {true, false}) {
            SCOPED_TRACE(testing::Message() << (set == ui::SheetStyle::Aero ? "aero" : "wizard97") << archivePacked);
            // The options pick the sheet style and whether packing the archive succeeds.
            WizardSheetHarness harness(engineWith(false), {.set = set, .archiveSucceeds = archivePacked});
            runStandard(harness, set);
            const int contactPage = set == ui::SheetStyle::Aero ? kContactSupportAero : kContactSupport97;
            // Wizard97 needs one more Next after the run to reach the contact page; Aero goes
            // there directly.
            if (set == ui::SheetStyle::Wizard97) {
                ASSERT_TRUE(harness.waitUntil([&] { return harness.sheet().isEnabled(ui::kButtonNext); }));
                harness.press(ui::kButtonNext);
            }
            ASSERT_TRUE(harness.waitForPage(contactPage));
            const ui::ControlState outcome = harness.controlCopy(kOutcomeText);
            EXPECT_TRUE(outcome.visible);
            EXPECT_EQ(outcome.text, u"No connection method was found or verified.");
            // Link texts wrap the whole target in an anchor, so the address itself is what the
            // user clicks.
            EXPECT_EQ(harness.controlCopy(kSupportLink).text, u"<a>" + support + u"</a>");
            const std::u16string zip =
                (std::filesystem::path(harness.archiveResultFolders().back()) / "KVLWizardReport.zip").u16string();
            EXPECT_EQ(harness.controlCopy(kReportLinkControl).text,
                      archivePacked ? u"<a>" + zip + u"</a>" : std::u16string(u"<a>Wizard Report</a>"));
            // The failure text stays hidden until a link fails to open.
            EXPECT_FALSE(harness.controlCopy(kOpenFailedText).visible);
        }
    }
    // A succeeding run reaches the contact page through the summary's Next, and there the outcome
    // text stays hidden.
    WizardSheetHarness harness(engineWith(true));
    runStandard(harness, ui::SheetStyle::Aero);
    ASSERT_TRUE(harness.waitForPage(kSummaryAero));
    harness.press(ui::kButtonNext);
    ASSERT_EQ(harness.currentPageId(), kContactSupportAero);
    EXPECT_FALSE(harness.controlCopy(kOutcomeText).visible);
}

// A target whose opener does not start is named on the page below the links,
// and the product-page dialog shows the page's address instead of promising a browser.
TEST(ClosingPagesTest, ATargetThatCannotBeOpenedIsNamedOnThePage)
{
    // With an opener that never starts, every attempt to open a target fails.
    WizardSheetHarness harness(engineWith(false), {.openerStarts = false});
    harness.click(kRunStandard);
    ASSERT_TRUE(harness.waitForDialog(kProductPageDialog));
    EXPECT_EQ(harness.dialogControl(kProductPageDialog, kProductPageText).text, std::u16string(kTestProductPage));
    EXPECT_FALSE(harness.dialogControl(kProductPageDialog, kProductPageHint).visible);
    harness.clickInDialog(kProductPageDialog, ui::kIdOk);
    // The failing engine sends the Aero sheet straight to the contact page.
    ASSERT_TRUE(harness.waitForPage(kContactSupportAero));
    const std::u16string folder = harness.archiveResultFolders().back();
    // Even when it fails, the report link names the result folder itself in its failure text.
    harness.activateLink(kReportLinkControl);
    ui::ControlState failed = harness.controlCopy(kOpenFailedText);
    EXPECT_TRUE(failed.visible);
    EXPECT_EQ(failed.text, u"Could not open the result folder: " + folder);
    // Each new failure replaces the earlier text, so only the support page is named now.
    harness.activateLink(kSupportLink);
    failed = harness.controlCopy(kOpenFailedText);
    EXPECT_EQ(failed.text, u"Could not open the support page: https://www.morvane.net/tessarin/support");
    // The three attempts are the product page from the dialog, the result folder and the support
    // page.
    EXPECT_EQ(harness.opened().size(), 3u);  // every target was tried
}

// A result folder that never got its archive goes with the model; one that
// holds a file stays.
TEST(ClosingPagesTest, AResultFolderLeftEmptyIsRemovedWhenTheWizardEnds)
{
    for (const bool archiveWritten : {false, true}) {
        SCOPED_TRACE(archiveWritten);
        std::vector<std::u16string> folders;
        std::filesystem::path kept;
        {
            WizardSheetHarness harness(engineWith(false));
            // Creating the archive runner directly makes the result folders without running any
            // detection.
            harness.onUi([&] { ASSERT_TRUE(harness.model().createArchiveRunner().succeeded()); });
            folders = harness.archiveResultFolders();
            ASSERT_FALSE(folders.empty());
            for (const auto& folder : folders) EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(folder)));
            if (archiveWritten) {
                kept = std::filesystem::path(folders.back()) / "report.zip";
                // Writing report.zip leaves the last folder with a file in it, so it is not empty
                // when the wizard ends.
                std::ofstream(kept) << "zip";
            }
            // Cancel ends the wizard, and folders are checked only after the end has been reached.
            harness.press(ui::kButtonCancel);
            ASSERT_TRUE(harness.waitForEnd());
            for (const auto& folder : folders) {
                // Only the folder that holds report.zip may remain; every other folder, and all of
                // them when nothing was written, must be gone.
                const bool holdsTheArchive = archiveWritten && std::filesystem::path(folder) / "report.zip" == kept;
                EXPECT_EQ(std::filesystem::exists(std::filesystem::path(folder)), holdsTheArchive);
            }
        }
    }
}

}  // namespace
}  // namespace closing_pages_test
