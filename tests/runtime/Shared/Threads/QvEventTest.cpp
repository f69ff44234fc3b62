/*
 * Checks QvEvent: how the name scope shapes the stored name and decides kernel naming, how a
 * second event with the same name opens the first, how manual and automatic reset behave, and a
 * wait ended by another thread. It also checks that an event that failed to create, or was closed,
 * answers every call without a handle.
 */
#include "runtime/Shared/Threads/QvEvent.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/runtime/Shared/Threads/ThreadsTestSupport.h"
#include "tests/support/WideText.h"

namespace {

using qvtest::wide;

TEST(QvEventTest, NameScopesGiveStoredAndKernelNames)
{
    struct Case
    {
        int32 scope;
        const char16_t* stored;
        bool kernelNamed;
    };
    const Case cases[] = {
        {0, u"evName-0", false},
        {1, u"EVNAME-1", true},
        {2, u"Local\\EVNAME-2", true},
        {3, u"Global\\EVNAME-3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scope);
        // Builds "evName-<scope>"; for example, scope 2 gives "evName-2", stored as
        // "Local\EVNAME-2".
        const std::u16string given = c.scope == 0 ? u"evName-0" : u"evName-" + std::u16string(1, u'0' + c.scope);
        QvEvent first(given.c_str(), 1, c.scope);
        EXPECT_EQ(wide(first.getName()), c.stored);
        EXPECT_EQ(first.getCreationStatus().getCode(), QvError::eNoError);

        // A kernel-named event is found again by its name; an unnamed one is not.
        QvEvent second(given.c_str(), 1, c.scope);
        // A kernel-named event is reported as existing and shares the first event's handle; an
        // unnamed one is created afresh.
        EXPECT_EQ(second.getCreationStatus().getCode(), c.kernelNamed ? QvError::eExists : QvError::eNoError);
        EXPECT_EQ(second.getHandle() == first.getHandle(), c.kernelNamed);
    }
}

TEST(QvEventTest, OpeningAnExistingEventSharesItsState)
{
    QvEvent creator(u"shared-state", 1, 3);
    creator.set();
    // The different letter case still finds the event because names are upper-cased, and the reset
    // argument 0 does not change the existing event's kind.
    QvEvent opener(u"SHARED-state", 0, 3);
    ASSERT_EQ(opener.getCreationStatus().getCode(), QvError::eExists);
    EXPECT_TRUE(opener.getHandle());
    EXPECT_EQ(opener.isSet().getCode(), QvStatus::eYes);
    // The existing event keeps its kind: manual reset, so still set.
    EXPECT_EQ(creator.isSet().getCode(), QvStatus::eYes);
}

TEST(QvEventTest, ManualAndAutoReset)
{
    QvEvent manual(nullptr, 1);
    QvEvent automatic(nullptr, 0);
    EXPECT_EQ(manual.isSet().getCode(), QvStatus::eNo);
    EXPECT_EQ(manual.wait(0).getCode(), QvError::eTimeout);

    manual.set();
    automatic.set();
    EXPECT_EQ(manual.isSet().getCode(), QvStatus::eYes);
    EXPECT_EQ(manual.isSet().getCode(), QvStatus::eYes);
    EXPECT_EQ(automatic.isSet().getCode(), QvStatus::eYes);
    // An automatic-reset event clears itself when isSet observes it as set.
    EXPECT_EQ(automatic.isSet().getCode(), QvStatus::eNo);   // isSet consumed the signal

    manual.reset();
    EXPECT_EQ(manual.wait(0).getCode(), QvError::eTimeout);
}

TEST(QvEventTest, WaitReturnsWhenAnotherThreadSets)
{
    QvEvent event(nullptr, 0);
    std::thread setter([&] { event.set(); });
    EXPECT_EQ(event.wait(QvSync::kInfinite).getCode(), QvError::eNoError);
    setter.join();
}

TEST(QvEventTest, ClosedOrFailedEventAnswersWithoutAHandle)
{
    qvtest::LogRecorder log;
    // A backslash after the prefix is not a valid kernel name.
    QvEvent failed(u"bad\\name", 1, 3);
    EXPECT_FALSE(failed.getHandle());
    EXPECT_TRUE(failed.getCreationStatus().failed());
    // The logged name is the upper-cased, prefixed form that was passed to the kernel.
    EXPECT_EQ(log.count(u"Failed to create QvEvent \"Global\\BAD\\NAME\". Last error = 3", 2), 1u);

    QvEvent closed(nullptr, 1);
    EXPECT_EQ(closed.close().getCode(), QvError::eNoError);
    // Closing a second time finds no handle left.
    EXPECT_EQ(closed.close().getCode(), QvError::eNotInitialized);
    for (QvEvent* event : {&failed, &closed}) {
        EXPECT_EQ(event->set().getCode(), QvError::ePreconditionFailed);
        EXPECT_EQ(event->reset().getCode(), QvError::ePreconditionFailed);
        EXPECT_EQ(event->wait(0).getCode(), QvError::ePreconditionFailed);
        // isSet has no error answer; without a handle it reports eNo.
        EXPECT_EQ(event->isSet().getCode(), QvStatus::eNo);
    }
}

} // namespace
