// The standard path of both page sets, with the fake test engine.
#include <gtest/gtest.h>

#include "tests/wizard/app/sheet/TestSpecs.h"
#include "tests/wizard/app/sheet/WizardSheetHarness.h"
#include "wizard/app/resources/WizardIds.h"

namespace standard_path_test {
namespace {

using namespace wizardsheet;
using namespace wizard_ids;

// Builds an engine whose standard run reports a total of 24 and done counts of 5 and then 9. A
// successful run also verifies two direct specs, port 443 first and then port 80.
std::shared_ptr<FakeTestEngine> standardEngine(bool succeeded, RunScript::Hold hold = RunScript::Hold::None)
{
    auto engine = std::make_shared<FakeTestEngine>();
    RunScript script;
    script.total = 24;
    script.done = {5, 9};
    script.hold = hold;
    script.succeeded = succeeded;
    if (succeeded) script.verified = {directSpec(443), directSpec(80)};
    engine->scripts[RunnerMode::Standard] = script;
    return engine;
}

// In Aero the standard run starts from the welcome link, and the run goes ahead only after OK in
// the product page dialog.
void startAeroStandardRun(WizardSheetHarness& harness)
{
    harness.click(kRunStandard);
    ASSERT_TRUE(harness.waitForDialog(kProductPageDialog));
    harness.clickInDialog(kProductPageDialog, ui::kIdOk);
}

TEST(StandardPathTest, AeroRunsTheStandardDetectionShowsItsProgressStoresTheMethodAndArchives)
{
    // The run is held at its start, so the progress page shows its initial bar, range 0 to 10 at
    // position 0, before any counts arrive.
    auto engine = standardEngine(true, RunScript::Hold::AtStart);
    WizardSheetHarness harness(engine);
    EXPECT_EQ(harness.enabledButtons(), ui::kButtonCancel);
    EXPECT_FALSE(harness.shownButtons() & ui::kButtonNext);
    startAeroStandardRun(harness);
    ASSERT_TRUE(engine->waitUntilHeld());
    ASSERT_EQ(harness.currentPageId(), kStandardProgress);
    auto bar = harness.controlCopy(kProgressBar);
    EXPECT_EQ(std::pair(bar.progressMin, bar.progressMax), std::pair(0, 10));
    EXPECT_EQ(bar.progressPos, 0);
    EXPECT_EQ(harness.enabledButtons(), ui::kButtonBack | ui::kButtonCancel);
    EXPECT_EQ(harness.shownButtons(), ui::kButtonBack | ui::kButtonNext | ui::kButtonCancel);

    // The hold is cleared before proceeding so the runner does not stop again on its way to the
    // end.
    engine->scripts[RunnerMode::Standard].hold = RunScript::Hold::None;
    engine->proceed();
    ASSERT_TRUE(harness.waitForPage(kSummaryAero));
    const auto runner = engine->runners().back();
    EXPECT_EQ(runner->getMode(), RunnerMode::Standard);
    // Exactly one method is stored: the first verified spec, paired with 0.
    const auto stored = engine->stored();
    ASSERT_EQ(stored.size(), 1u);
    std::vector<std::shared_ptr<WizConnectionSpecView>> verified;
    runner->getVerifiedSpecs(verified);
    EXPECT_EQ(stored[0].first, verified.front().get());
    EXPECT_EQ(stored[0].second, 0);
    EXPECT_EQ(harness.archivesStarted(), 1);
    EXPECT_TRUE(harness.model().hasSucceeded());
}

TEST(StandardPathTest, TheBarFollowsTheTotalAndTheDoneCounts)
{
    // With a total of 24 and done counts of 5 then 9, held before the end, the test expects a
    // range of 0 to 26 with the position at the last done count, 9.
    auto engine = standardEngine(true, RunScript::Hold::BeforeEnd);
    WizardSheetHarness harness(engine);
    startAeroStandardRun(harness);
    ASSERT_TRUE(engine->waitUntilHeld());
    ASSERT_EQ(harness.currentPageId(), kStandardProgress);
    // Settling lets queued progress updates reach the bar before it is read.
    harness.settle();
    const auto bar = harness.controlCopy(kProgressBar);
    EXPECT_EQ(std::pair(bar.progressMin, bar.progressMax), std::pair(0, 26));
    EXPECT_EQ(bar.progressPos, 9);
    engine->proceed();
    EXPECT_TRUE(harness.waitForPage(kSummaryAero));
}

TEST(StandardPathTest, AFailedAeroRunArchivesTooAndGoesToContactSupport)
{
    // A failed run stores no method, yet one archive is still started.
    auto engine = standardEngine(false);
    WizardSheetHarness harness(engine);
    startAeroStandardRun(harness);
    ASSERT_TRUE(harness.waitForPage(kContactSupportAero));
    EXPECT_TRUE(engine->stored().empty());
    EXPECT_EQ(harness.archivesStarted(), 1);
    EXPECT_FALSE(harness.model().hasSucceeded());
}

TEST(StandardPathTest, AnArchiveThatCannotStartGoesToContactSupportAsAFailure)
{
    WizardSheetHarness::Options options;
    // With no archive outcome the archive cannot start, and the wizard counts that as a failure
    // even though detection succeeded.
    options.archiveSucceeds = std::nullopt;
    WizardSheetHarness harness(standardEngine(true), options);
    startAeroStandardRun(harness);
    ASSERT_TRUE(harness.waitForPage(kContactSupportAero));
    EXPECT_FALSE(harness.model().hasSucceeded());
}

TEST(StandardPathTest, Wizard97OffersNextAfterTheRunAndGoesToTheSummaryOrContactPage)
{
    for (const bool succeeded : {true, false}) {
        SCOPED_TRACE(succeeded);
        WizardSheetHarness harness(standardEngine(succeeded), {ui::SheetStyle::Wizard97});
        EXPECT_EQ(harness.enabledButtons(), ui::kButtonNext | ui::kButtonCancel);
        EXPECT_FALSE(harness.controlCopy(kAdvancedModeCheck).checked);
        EXPECT_FALSE(harness.controlCopy(kAdvancedWarningText).visible);
        harness.press(ui::kButtonNext);
        ASSERT_TRUE(harness.waitForDialog(kProductPageDialog));
        harness.clickInDialog(kProductPageDialog, ui::kIdOk);
        // In Wizard97 the run ends on the progress page with the completion text shown. Next then
        // leads to the summary page or the contact page, depending on the outcome.
        ASSERT_TRUE(harness.waitUntil([&] {
            return harness.currentPageId() == kStandardProgress && harness.control(kCompletionText)->visible;
        }));
        EXPECT_EQ(harness.enabledButtons(), ui::kButtonNext | ui::kButtonCancel);
        harness.press(ui::kButtonNext);
        EXPECT_EQ(harness.currentPageId(), succeeded ? kSummary97 : kContactSupport97);
    }
}

TEST(StandardPathTest, Wizard97CancelOnTheProductPageStaysOnTheWelcomePage)
{
    WizardSheetHarness harness(standardEngine(true), {ui::SheetStyle::Wizard97});
    harness.press(ui::kButtonNext);
    ASSERT_TRUE(harness.waitForDialog(kProductPageDialog));
    // Cancelling the product dialog creates no runner at all.
    harness.clickInDialog(kProductPageDialog, ui::kIdCancel);
    EXPECT_EQ(harness.currentPageId(), kWelcome97);
    EXPECT_TRUE(harness.engine().runners().empty());
}

TEST(StandardPathTest, BackOrCancelDuringTheRunStopsItAndNothingOfItArrivesLater)
{
    // Back returns to the Aero welcome page, and Cancel ends the sheet. Either way, letting the
    // held runner finish afterwards yields no verified specs and starts no archive.
    for (const auto button : {ui::kButtonBack, ui::kButtonCancel}) {
        SCOPED_TRACE(button);
        auto engine = standardEngine(true, RunScript::Hold::BeforeEnd);
        WizardSheetHarness harness(engine);
        startAeroStandardRun(harness);
        ASSERT_TRUE(engine->waitUntilHeld());
        harness.press(button);
        if (button == ui::kButtonBack) {
            EXPECT_EQ(harness.currentPageId(), kWelcomeAero);
        } else {
            EXPECT_TRUE(harness.waitForEnd());
        }
        engine->proceed();
        harness.settle();
        const auto runner = engine->runners().back();
        std::vector<std::shared_ptr<WizConnectionSpecView>> verified;
        runner->getVerifiedSpecs(verified);
        EXPECT_TRUE(verified.empty());  // the run never reached its end
        EXPECT_EQ(harness.archivesStarted(), 0);
        if (button == ui::kButtonBack) {
            EXPECT_EQ(harness.currentPageId(), kWelcomeAero);
        }
    }
}

}  // namespace
}  // namespace standard_path_test
