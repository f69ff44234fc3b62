// Posting from other threads, timers on the manual clock, blocking dialogs
// from other threads, and the controls' actions, on the scripted backend.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "tests/wizard/app/ui/ScriptedSheetHarness.h"
#include "wizard/app/ui/ModalDialog.h"

namespace ui_loop_test {

using namespace testsheet;
using namespace std::chrono_literals;

// Each of the four threads posts 1000 messages carrying its own index as wParam and a running
// count as lParam, so the check below can require order within each thread while still letting
// messages from different threads interleave freely.
TEST(UiLoopTest, PostsFromFourThreadsArriveOnTheUiThreadInOrderPerThread)
{
    ScriptedSheetHarness harness(ui::SheetStyle::Wizard97);
    ui::WindowId pageWindow = 0;
    // The window id is read on the UI thread, before any poster starts, and the poster threads
    // then capture it by reference.
    harness.driver().onUiThread([&] { pageWindow = harness.page(0).windowId(); });
    constexpr int kThreads = 4;
    constexpr int kPerThread = 1000;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // These posts are made off the UI thread, and each must be accepted because the
                // page's window is alive for the whole run.
                EXPECT_TRUE(harness.loop().post(pageWindow, ui::kWmUser + 7, static_cast<std::uintptr_t>(t), i));
            }
        });
    }
    for (std::thread& poster : posters) poster.join();
    harness.driver().onUiThread([] {});  // every post before it has been delivered

    harness.driver().onUiThread([&] {
        std::map<std::uintptr_t, std::intptr_t> nextOf;
        int count = 0;
        for (const Delivered& delivered : harness.page(0).messages) {
            // Skips any other message the page receives, so that only these posts are counted and
            // ordered.
            if (delivered.message != ui::kWmUser + 7) continue;
            ++count;
            EXPECT_EQ(delivered.thread, harness.uiThread());
            // nextOf default-inserts 0 the first time a thread index is seen, so each thread's
            // first message must carry lParam 0. For example, thread 3's third delivered message
            // must carry 2.
            EXPECT_EQ(delivered.lParam, nextOf[delivered.wParam]++) << "thread " << delivered.wParam;
        }
        // 4 × 1000 = 4000 deliveries, which shows that no post was dropped or delivered twice.
        EXPECT_EQ(count, kThreads * kPerThread);
    });
}

TEST(UiLoopTest, APostOnTheUiThreadReturnsBeforeItsHandlerRuns)
{
    ScriptedSheetHarness harness(ui::SheetStyle::Aero);
    // 99 is only a marker: if the assignment inside the task never ran, the check below fails
    // instead of passing on 0.
    std::size_t seenInsidePost = 99;
    harness.driver().onUiThread([&] {
        RecordingPage& page = harness.page(0);
        // Posting from the UI thread queues the message and does not call the handler inside post,
        // so the page has recorded nothing when the next line reads it.
        EXPECT_TRUE(harness.loop().post(page.windowId(), kProgressMessage, 40, 0));
        seenInsidePost = page.messages.size();
    });
    EXPECT_EQ(seenInsidePost, 0u);
    // This second round trip runs after the queued post has been handled, so exactly one message,
    // with position 40, is there.
    harness.driver().onUiThread([&] {
        ASSERT_EQ(harness.page(0).messages.size(), 1u);
        EXPECT_EQ(harness.page(0).messages[0].wParam, 40u);
    });
}

TEST(UiLoopTest, PostsToADestroyedWindowAnswerFalseAndRunNothing)
{
    // The harness is held through a unique_ptr so that it can be destroyed partway through the
    // test while sharedLoop keeps the loop itself alive.
    auto harness = std::make_unique<ScriptedSheetHarness>(ui::SheetStyle::Aero);
    ui::WindowId pageWindow = 0;
    harness->driver().onUiThread([&] { pageWindow = harness->page(0).windowId(); });
    std::shared_ptr<ui::UiLoop> loop = harness->sharedLoop();
    // A post queued before the window goes is dropped at delivery.
    harness->driver().onUiThread([&] {
        // The post is queued and the sheet is finished within the same UI task, so the page's
        // window is destroyed before the queued message is handled.
        EXPECT_TRUE(loop->post(pageWindow, ui::kWmUser + 2, 0, 0));
        harness->sheet().sheet->setWizardButtons(ui::kButtonFinish);
        harness->sheet().sheet->pressFinish();
    });
    EXPECT_EQ(harness->waitForEnd(), ui::SheetEnd::Finished);
    // Once the sheet has ended, a post to its old window is refused.
    EXPECT_FALSE(loop->post(pageWindow, ui::kWmUser + 3, 0, 0));
    // The page object still exists after the end; its empty record shows that the kWmUser + 2 post
    // queued before the end was dropped and never delivered.
    EXPECT_TRUE(harness->page(0).messages.empty());
    harness.reset();
    // Even with the harness destroyed, the loop that outlives it refuses posts.
    EXPECT_FALSE(loop->post(pageWindow, ui::kWmUser + 4, 0, 0));
}

TEST(UiLoopTest, ATimerFiresWhenTheClockHasAdvancedAndNotAfterKillTimer)
{
    ScriptedSheetHarness harness(ui::SheetStyle::Wizard97);
    // Counts the WM_TIMER deliveries for timer 77 through a UI round trip, so every tick due at
    // the current clock is included.
    const auto timerTicks = [&] {
        int ticks = 0;
        harness.driver().onUiThread([&] {
            for (const Delivered& delivered : harness.page(0).messages) {
                if (delivered.message == ui::kWmTimer && delivered.wParam == 77) ++ticks;
            }
        });
        return ticks;
    };
    harness.driver().onUiThread([&] { EXPECT_TRUE(harness.page(0).setTimer(77, 20000)); });
    // 19999 ms is 1 ms short of the 20000 ms interval, so the timer has not fired yet.
    harness.advanceClock(19999ms);
    EXPECT_EQ(timerTicks(), 0);
    harness.advanceClock(1ms);
    EXPECT_EQ(timerTicks(), 1);
    // The timer repeats: the clock is now at 40000 ms, which gives a second tick.
    harness.advanceClock(20000ms);
    EXPECT_EQ(timerTicks(), 2);
    harness.driver().onUiThread([&] { EXPECT_TRUE(harness.page(0).killTimer(77)); });
    // Without killTimer, 60000 ms more would give three more ticks; the count staying at 2 shows
    // that none came.
    harness.advanceClock(60000ms);
    EXPECT_EQ(timerTicks(), 2);
}

// The open dialog whose edit holds the text.
ui::ModalDialog* openDialogWithText(ui::UiLoop& loop, const std::u16string& text)
{
    // Returns the first open dialog whose edit holds the text, or nullptr. Callers dereference the
    // result, so the text must already have been typed.
    for (ui::ModalDialog* dialog : loop.openDialogs()) {
        if (dialog->window().text(kDialogEdit) == text) return dialog;
    }
    return nullptr;
}

// Waits (bounded) until `count` dialogs are open on the UI thread.
void waitForOpenDialogs(ScriptedSheetHarness& harness, std::size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        std::size_t open = 0;
        // openDialogs is read only on the UI thread, so each poll costs a round trip.
        harness.driver().onUiThread([&] { open = harness.loop().openDialogs().size(); });
        // The count must match exactly; a count above the target keeps waiting until the 30 s
        // deadline.
        if (open == count) return;
        std::this_thread::sleep_for(1ms);
    }
    // FAIL only returns from this helper, so the calling test continues after the failure is
    // recorded.
    FAIL() << "the dialogs did not open";
}

TEST(UiLoopTest, BlockingDialogsFromOtherThreadsEachGetTheirOwnAnswer)
{
    ScriptedSheetHarness harness(ui::SheetStyle::Aero);
    // -1 means "not answered yet": each runBlockingDialog call blocks its own thread until its
    // dialog ends.
    std::atomic<int> firstAnswer{-1}, secondAnswer{-1};
    const auto ask = [&](std::atomic<int>& answer) {
        return std::thread([&harness, &answer] {
            answer = harness.loop().runBlockingDialog([]() -> std::unique_ptr<ui::ModalDialog> { return std::make_unique<QuestionDialog>(); });
        });
    };
    std::thread first = ask(firstAnswer);
    waitForOpenDialogs(harness, 1);
    // Only one dialog is open here, so it is at index 0; the second is then taken to be at index
    // 1. The typed texts let later lookups find each dialog without relying on index order.
    harness.driver().onUiThread([&] { harness.loop().openDialogs()[0]->typeText(kDialogEdit, u"first"); });
    std::thread second = ask(secondAnswer);
    waitForOpenDialogs(harness, 2);
    harness.driver().onUiThread([&] { harness.loop().openDialogs()[1]->typeText(kDialogEdit, u"second"); });

    // While both are open, the sheet still takes posted messages and timers.
    harness.driver().onUiThread([&] {
        // Both dialogs are open while this runs, so the post and the 100 ms timer test whether the
        // sheet's page still gets messages.
        harness.loop().post(harness.page(0).windowId(), kProgressMessage, 5, 0);
        harness.page(0).setTimer(9, 100);
    });
    harness.advanceClock(100ms);
    harness.driver().onUiThread([&] {
        const auto& messages = harness.page(0).messages;
        // Exactly one of each message arrived: the progress post and one tick of timer 9 after 100
        // ms.
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(), [](const Delivered& d) { return d.message == kProgressMessage; }), 1);
        EXPECT_EQ(std::count_if(messages.begin(), messages.end(), [](const Delivered& d) { return d.message == ui::kWmTimer; }), 1);
    });
    EXPECT_EQ(firstAnswer, -1);

    // The second is answered first, each with its own id.
    harness.driver().onUiThread([&] { openDialogWithText(harness.loop(), u"second")->clickControl(ui::kIdOk); });
    second.join();
    EXPECT_EQ(secondAnswer, ui::kIdOk);
    EXPECT_EQ(firstAnswer, -1);
    harness.driver().onUiThread([&] { openDialogWithText(harness.loop(), u"first")->clickControl(ui::kIdCancel); });
    first.join();
    EXPECT_EQ(firstAnswer, ui::kIdCancel);
    // Dialog windows close on the UI thread, so the count of open dialogs is polled down to 0
    // rather than read at once.
    waitForOpenDialogs(harness, 0);
}

TEST(UiLoopTest, CancelAllEndsEveryBlockingDialogWithCancel)
{
    ScriptedSheetHarness harness(ui::SheetStyle::Wizard97);
    std::vector<std::thread> callers;
    std::atomic<int> cancelled{0};
    for (int i = 0; i < 3; ++i) {
        callers.emplace_back([&] {
            // Only calls that returned kIdCancel are counted, so the total of 3 means every caller
            // was ended by cancelAll.
            if (harness.loop().runBlockingDialog([]() -> std::unique_ptr<ui::ModalDialog> { return std::make_unique<QuestionDialog>(); }) == ui::kIdCancel) ++cancelled;
        });
    }
    waitForOpenDialogs(harness, 3);
    harness.driver().onUiThread([&] { harness.loop().cancelAll(); });
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(cancelled, 3);
    waitForOpenDialogs(harness, 0);
}

TEST(UiLoopTest, ABlockingCallAfterShutdownAnswersCancelAtOnce)
{
    auto harness = std::make_unique<ScriptedSheetHarness>(ui::SheetStyle::Aero);
    std::shared_ptr<ui::UiLoop> loop = harness->sharedLoop();
    // queryCancelAnswer defaults to true, so Cancel ends the sheet; the end kind is not checked
    // here.
    harness->driver().press(ui::kButtonCancel);
    harness->waitForEnd();
    harness.reset();
    // After shutdown the call returns kIdCancel without opening a dialog, and invokeAndWait
    // reports false without running its task.
    EXPECT_EQ(loop->runBlockingDialog([]() -> std::unique_ptr<ui::ModalDialog> { return std::make_unique<QuestionDialog>(); }), ui::kIdCancel);
    EXPECT_FALSE(loop->invokeAndWait([] { ADD_FAILURE() << "ran after shutdown"; }));
}

TEST(UiLoopTest, AModalLoopStartedByATaskRunsTheWorkQueuedBehindIt)
{
    ScriptedSheetHarness harness(ui::SheetStyle::Wizard97);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    QuestionDialog dialog;
    std::atomic<int> answer{0};
    // Both tasks wait in the queue together: the second ends the dialog that
    // the first shows, from inside the first one's modal loop.
    harness.loop().invoke([released] { released.wait(); });
    // doModal runs a nested loop inside this task, and only that nested loop can run the endDialog
    // task queued behind it.
    harness.loop().invoke([&] { answer = harness.loop().doModal(dialog); });
    harness.loop().invoke([&] { dialog.endDialog(ui::kIdOk); });
    // Release happens after all three invokes have been queued. answer stays 0 until doModal
    // returns, since kIdOk is what it is expected to return.
    release.set_value();
    // Round trips until the modal loop has returned (a hang here is the fault).
    while (answer.load() == 0) harness.driver().onUiThread([] {});
    EXPECT_EQ(answer.load(), ui::kIdOk);
}

TEST(UiLoopTest, ACallQueuedWhileTheLoopShutsDownIsAnswered)
{
    // Fifty rounds give the race between the caller's queued call and the shutdown many chances to
    // fall either way.
    for (int round = 0; round < 50; ++round) {
        ScriptedSheetHarness harness(ui::SheetStyle::Wizard97);
        // The caller's round trip may land before or after the loop stops; either way onUiThread
        // must return.
        std::thread caller([&] { harness.driver().onUiThread([] {}); });
        harness.driver().onUiThread([&] { harness.sheet().sheet->closeWindow(); });
        harness.waitForEnd();
        caller.join();  // never left waiting
    }
}

TEST(UiLoopTest, ControlsTakeTheUsersActions)
{
    ScriptedSheetHarness harness(ui::SheetStyle::Aero, [](TestSheet& sheet) {
        for (RecordingPage* page : sheet.pages) {
            // Every page enables all wizard buttons when it is activated, so the Next presses
            // below move on.
            page->whenActive = [](RecordingPage& p) { p.sheet().setWizardButtons(ui::kAllWizardButtons); };
        }
    });
    ui::SheetDriver& driver = harness.driver();
    driver.click(kCheck);
    driver.click(kRadioSecond);
    driver.click(kCommandLink);
    driver.click(kLink);
    // Clicking the link gives LinkClick and activating it gives LinkReturn; neither is recorded as
    // a command.
    driver.activateLink(kLink);
    driver.onUiThread([&] {
        RecordingPage& page = harness.page(0);
        EXPECT_TRUE(page.window().isChecked(kCheck));
        // Checking the second radio button clears the first.
        EXPECT_FALSE(page.window().isChecked(kRadioFirst));
        EXPECT_TRUE(page.window().isChecked(kRadioSecond));
        const std::vector<std::pair<int, ui::CommandCode>> commands{
            {kCheck, ui::CommandCode::Toggled}, {kRadioSecond, ui::CommandCode::Clicked}, {kCommandLink, ui::CommandCode::Clicked}};
        EXPECT_EQ(page.commands, commands);
        ASSERT_EQ(page.notifications.size(), 2u);
        EXPECT_EQ(page.notifications[0].code, ui::NotifyCode::LinkClick);
        EXPECT_EQ(page.notifications[1].code, ui::NotifyCode::LinkReturn);
        page.window().enable(kCheck, false);
    });
    // The check box was disabled on the UI thread, so this click changes nothing and it stays
    // checked.
    driver.click(kCheck);  // disabled: nothing
    driver.onUiThread([&] { EXPECT_TRUE(harness.page(0).window().isChecked(kCheck)); });

    driver.press(ui::kButtonNext);
    driver.type(kNameEdit, u"anna");
    driver.type(kPasswordEdit, u"s3cret");
    // Removing the last character turns "s3cret" into "s3cre".
    driver.onUiThread([&] { harness.page(1).eraseLastCharacter(kPasswordEdit); });
    driver.click(kPushButton);
    driver.onUiThread([&] {
        EXPECT_EQ(harness.page(1).window().text(kNameEdit), u"anna");
        EXPECT_EQ(harness.page(1).window().text(kPasswordEdit), u"s3cre");
    });

    driver.press(ui::kButtonNext);
    driver.pickRow(kList, 1);
    // A right click on no row (-1) is recorded as a notification but leaves the selection and
    // focus on row 1.
    driver.pickRow(kList, -1, true);
    driver.onUiThread([&] {
        RecordingPage& page = harness.page(2);
        const ui::ControlState* list = page.window().control(kList);
        EXPECT_EQ(list->selectedRow, 1);
        EXPECT_EQ(list->focusedRow, 1);
        ASSERT_EQ(page.notifications.size(), 2u);
        EXPECT_EQ(page.notifications[0].row, 1);
        EXPECT_EQ(page.notifications[1].code, ui::NotifyCode::RightClick);
        EXPECT_EQ(page.notifications[1].row, -1);
        // A y value of header height plus two row heights falls at the top of the row with index
        // 2, counting rows from 0 below the header.
        EXPECT_EQ(page.window().hitTestRow(kList, ui::DialogWindow::kListHeaderHeight + 2 * ui::DialogWindow::kListRowHeight), 2);
        // y = 500 falls on no row, so the hit test gives -1.
        EXPECT_EQ(page.window().hitTestRow(kList, 500), -1);
        // 250 is out of range and is stored as 100.
        page.window().setProgressPos(kProgress, 250);
        EXPECT_EQ(page.window().control(kProgress)->progressPos, 100);
    });
}

TEST(UiLoopTest, FocusMovesOverTheControlsThatTakeIt)
{
    ScriptedSheetHarness harness(ui::SheetStyle::Aero);
    harness.driver().onUiThread([&] {
        ui::DialogWindow& window = harness.page(0).window();
        // Focus starts on the check box: the title and intro labels before it do not take focus.
        EXPECT_EQ(window.focusId(), kCheck);
        window.moveFocus(false);
        // Moving backward from the first focusable control wraps round to the last one.
        EXPECT_EQ(window.focusId(), kLink);  // wraps; labels and the bitmap are passed over
        window.show(kCommandLink, false);
        EXPECT_TRUE(window.setFocus(kRadioSecond));
        // With the command link hidden, moving forward from the second radio button passes over it
        // to the link.
        window.moveFocus(true);
        EXPECT_EQ(window.focusId(), kLink);
        // A label cannot take focus, so setFocus answers false.
        EXPECT_FALSE(window.setFocus(kIntro));
    });
}

TEST(UiLoopTest, MnemonicMarksComeOffForShowing)
{
    EXPECT_EQ(ui::withoutMnemonic(u"&Advanced Mode"), u"Advanced Mode");
    // A single & is removed, && becomes one literal &, and a trailing lone & is dropped.
    EXPECT_EQ(ui::withoutMnemonic(u"Save && go&"), u"Save & go");
}

}  // namespace ui_loop_test
