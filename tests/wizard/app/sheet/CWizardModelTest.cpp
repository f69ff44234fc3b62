// The wizard model: its runners, the UI listener's posts, the product page.
#include <gtest/gtest.h>

#include "tests/wizard/app/sheet/WizardSheetHarness.h"
#include "wizard/app/resources/WizardIds.h"
#include "wizard/app/ui/ModalDialog.h"
#include "wizard/app/ui/UiLoop.h"
#include "wizard/lib/Config/WizardConfig.h"

namespace wizard_model_test {
namespace {

using namespace wizardsheet;

// Four create calls fill the model's four runners. Only the report runner lacks the default
// WizConfig. The standard and report runners have a report step. Every runner gets the model's
// credential UI and progress listener.
TEST(CWizardModelTest, TheFourRunnerKindsGetTheirModesReportStepsAndConfigurations)
{
    auto engine = std::make_shared<FakeTestEngine>();
    WizardSheetHarness harness(engine);
    harness.onUi([&] {
        CWizardModel& model = harness.model();
        model.createStandardRunner();
        model.createAdvancedRunner();
        model.createValidationRunner(nullptr);
        model.createReportRunner();
        struct Expected {
            const std::shared_ptr<IWizardTestRunner>& runner;
            RunnerMode mode;
            bool reportStep;
            bool defaults;
        };
        for (const Expected& e : {Expected{model.getStandardRunner(), RunnerMode::Standard, true, true},
                                  Expected{model.getAdvancedRunner(), RunnerMode::Advanced, false, true},
                                  Expected{model.getValidationRunner(), RunnerMode::Validation, false, true},
                                  Expected{model.getReportRunner(), RunnerMode::ReportOnly, true, false}}) {
            ASSERT_NE(e.runner, nullptr);
            EXPECT_EQ(e.runner->getMode(), e.mode);
            EXPECT_EQ(e.runner->hasReportStep(), e.reportStep);
            const WizardConfig config(e.runner->getConfig());
            EXPECT_EQ(config.hasWizConfig(), e.defaults);
            if (e.defaults) {
                // The defaults carry the TCP server ZUR, which the following tests use to tell
                // defaults from edited settings.
                EXPECT_EQ(config.getTcpServer(), u"ZUR");
            }
            const auto& setup = static_cast<FakeRunner&>(*e.runner).setup();
            EXPECT_EQ(setup.credentialUI, model.getCredentialUI());
            // The runner holds the listener weakly, so lock must give back the model's own
            // listener.
            EXPECT_EQ(setup.progressListener.lock(), model.getUIListener());
        }
    });
}

// The validation runner copies the current advanced runner's configuration, so an edit made there
// reaches validation. A new advanced runner reloads the defaults and drops the edit.
TEST(CWizardModelTest, ASecondAdvancedRunnerStartsFromTheDefaultsAndValidationCopiesTheEditedSettings)
{
    WizardSheetHarness harness(std::make_shared<FakeTestEngine>());
    harness.onUi([&] {
        CWizardModel& model = harness.model();
        model.createAdvancedRunner();
        const auto first = model.getAdvancedRunner();
        WizardConfig(first->getConfig()).setTcpServer(u"EDITED");
        model.createValidationRunner(nullptr);
        EXPECT_EQ(WizardConfig(model.getValidationRunner()->getConfig()).getTcpServer(), u"EDITED");

        model.createAdvancedRunner();
        EXPECT_NE(model.getAdvancedRunner(), first);
        EXPECT_EQ(WizardConfig(model.getAdvancedRunner()->getConfig()).getTcpServer(), u"ZUR");
    });
}

// freshRunner returns the same runner while it has not started. After startRun a second start
// fails, so freshRunner puts in place a copy with the same mode and edited configuration,
// unstarted, and makes it the model's advanced runner.
TEST(CWizardModelTest, ARunnerThatHasRunIsReplacedByACopyBeforeItRunsAgain)
{
    auto engine = std::make_shared<FakeTestEngine>();
    WizardSheetHarness harness(engine);
    harness.onUi([&] {
        CWizardModel& model = harness.model();
        model.createAdvancedRunner();
        const auto first = model.getAdvancedRunner();
        EXPECT_EQ(model.freshRunner(RunnerMode::Advanced), first);  // not run yet: kept
        WizardConfig(first->getConfig()).setTcpServer(u"EDITED");
        ASSERT_TRUE(first->startRun().succeeded());
        EXPECT_TRUE(first->startRun().failed());
        const auto second = model.freshRunner(RunnerMode::Advanced);
        EXPECT_NE(second, first);
        EXPECT_EQ(model.getAdvancedRunner(), second);
        EXPECT_FALSE(second->hasBeenStarted());
        EXPECT_EQ(second->getMode(), RunnerMode::Advanced);
        EXPECT_EQ(WizardConfig(second->getConfig()).getTcpServer(), u"EDITED");
    });
}

// A window that records what reaches it.
class RecordingWindow final : public ui::IWindowHandler
{
public:
    // The three values of one message, in the order they arrived.
    struct Message {
        std::uint32_t message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };
    std::vector<Message> messages;
    void onMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override
    {
        messages.push_back({message, wParam, lParam});
    }
};

// The listener is called from a thread other than the UI loop, as runners do. settle lets the loop
// deliver the posted messages before they are checked.
TEST(CWizardModelTest, TheUIListenerPostsTheProgressToTheListenerWindowOnly)
{
    WizardSheetHarness harness(std::make_shared<FakeTestEngine>());
    RecordingWindow target;
    RecordingWindow other;
    harness.onUi([&] {
        const ui::WindowId targetId = harness.loop().addWindow(target);
        harness.loop().addWindow(other);
        harness.model().setListenerWindow(targetId);
    });
    // From another thread, as the runners call it.
    const auto listener = harness.model().getUIListener();
    std::thread runnerThread([&] {
        listener->setTotal(24);
        listener->setDone(7);
        listener->setFinished(true);
        listener->setFinished(false);
        listener->archiveDone(true);
        listener->archiveDone(false);
    });
    runnerThread.join();
    harness.settle();
    harness.onUi([&] {
        // Each listener call gives one message. setTotal gives 1025, setDone 1026, setFinished
        // 1027 and archiveDone 1028. The value goes in wParam, with true as 1 and false as 0, and
        // lParam is 0. Messages arrive in call order.
        const std::vector<std::array<std::uintptr_t, 2>> expected{{1025, 24}, {1026, 7}, {1027, 1},
                                                                 {1027, 0},  {1028, 1}, {1028, 0}};
        ASSERT_EQ(target.messages.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(target.messages[i].message, expected[i][0]);
            EXPECT_EQ(target.messages[i].wParam, expected[i][1]);
            EXPECT_EQ(target.messages[i].lParam, 0);
        }
        EXPECT_TRUE(other.messages.empty());
        // The window is removed by the id the listener holds, which must be the target's.
        harness.loop().removeWindow(harness.model().getUIListener()->getListenerWindow());
    });
}

// openProductPage is started on the UI loop and its answer is captured. While dialog 157 is open
// the sheet is hidden and the product page has been opened.
TEST(CWizardModelTest, TheProductPageHidesTheSheetOpensThePageAndAsksInDialog157)
{
    struct Case {
        const char* name;
        std::function<void(WizardSheetHarness&)> answer;
        bool expected;
    };
    // OK answers true and Cancel answers false. Leaving the dialog for 20 s counts as OK: at 19999
    // ms it is still open, and one more millisecond closes it.
    const Case cases[] = {
        {"OK", [](WizardSheetHarness& h) { h.clickInDialog(157, ui::kIdOk); }, true},
        {"Cancel", [](WizardSheetHarness& h) { h.clickInDialog(157, ui::kIdCancel); }, false},
        {"20 seconds", [](WizardSheetHarness& h) {
             h.advanceClock(std::chrono::milliseconds(19999));
             EXPECT_EQ(h.openDialogIds(), std::vector<int>{157});
             h.advanceClock(std::chrono::milliseconds(1));
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WizardSheetHarness harness(std::make_shared<FakeTestEngine>());
        std::optional<bool> answer;
        harness.loop().invoke([&] { answer = harness.model().openProductPage(); });
        ASSERT_TRUE(harness.waitForDialog(157));
        EXPECT_FALSE(harness.sheetVisible());
        EXPECT_EQ(harness.opened(), std::vector<std::u16string>{kTestProductPage});
        harness.onUi([&] {
            const ui::ModalDialog* dialog = harness.loop().openDialogs().back();
            // The dialog must have asked at least once to come to the front.
            EXPECT_GE(dialog->frontRequests(), 1u);
        });
        c.answer(harness);
        ASSERT_TRUE(harness.waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.expected);
        EXPECT_TRUE(harness.sheetVisible());
        EXPECT_TRUE(harness.openDialogIds().empty());
        // After any answer the sheet is back on the welcome page.
        EXPECT_EQ(harness.currentPageId(), wizard_ids::kWelcomeAero);
        harness.onUi([&] {
            // The timer went with the dialog: nothing fires later.
            EXPECT_FALSE(harness.loop().nextTimerDue().has_value());
        });
    }
}

}  // namespace
}  // namespace wizard_model_test
