/*
 * Exercises QvMutex: recursive ownership that needs one unlock per lock, tryLock that never blocks
 * on another owner, unlock by a non-owner, abandonment when the owning thread ends, and failed
 * creation. The deadlock tests shorten the deadlock wait and block a second thread on a held
 * mutex. They then read the LogRecorder output to see one report per blocked lock, the current
 * owner's name and the watchdog event being set. Detection that is switched off, or a wait that
 * spans a machine suspend, gives no report. FakeTicks drives the lock-rate report that a mutex
 * writes when it is destroyed.
 */
#include "runtime/Shared/Threads/QvMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/process/ProcessEntry.h"
#include "runtime/Code/Security/QvGlobalDeadlockEvent.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Threads/QvDeadlockSettings.h"
#include "runtime/Shared/Threads/QvEvent.h"
#include "tests/runtime/Shared/Threads/ThreadsTestSupport.h"

namespace {

using qvtest::eventually;
using qvtest::LogRecorder;

// The watchdog's event for this process, created first as the watchdog would.
std::unique_ptr<QvEvent> createWatchdogEvent()
{
    // The executable path is split after its last '/'; with no slash, find_last_of gives npos and
    // npos + 1 wraps to 0, so the whole path becomes the base name.
    const std::string path = platform::process::currentExecutablePath();
    std::string base = path.substr(path.find_last_of('/') + 1);
    std::u16string prefix;
    // Only the first three characters are lower-cased into the prefix, or fewer if the base name
    // is shorter; for base "QvTests" the prefix is "qvt".
    for (char c : base.substr(0, 3)) prefix += static_cast<char16_t>(std::tolower(static_cast<unsigned char>(c)));
    const uint32 ancestor = findOSDParent(platform::process::currentProcessId(), prefix.c_str());
    QvString name;
    // The event name is the prefix, an underscore and the ancestor id in hex, so prefix "qvt" with
    // ancestor 500 gives "qvt_1f4".
    name.format(u"%s_%x", prefix.c_str(), ancestor);
    return std::make_unique<QvEvent>(name.getText(), 1, 3);
}

TEST(QvMutexTest, OwnerLocksAgainAndNeedsAsManyUnlocks)
{
    QvMutex mutex(u"recursive");
    ASSERT_EQ(mutex.lock().getCode(), QvError::eNoError);
    ASSERT_EQ(mutex.lock().getCode(), QvError::eNoError);
    EXPECT_TRUE(mutex.isOwnedByCurrentThread());

    std::atomic<bool> otherLocked{false};
    std::thread other([&] {
        EXPECT_EQ(mutex.lock().getCode(), QvError::eNoError);
        otherLocked = true;
        EXPECT_TRUE(mutex.isOwnedByCurrentThread());
        mutex.unlock();
    });
    // Two locks were taken, so the first unlock still shuts the other thread out; only the second
    // unlock lets it in before the join.
    ASSERT_EQ(mutex.unlock().getCode(), QvError::eNoError);
    EXPECT_TRUE(mutex.isOwnedByCurrentThread());   // one level still held
    EXPECT_FALSE(otherLocked.load());
    ASSERT_EQ(mutex.unlock().getCode(), QvError::eNoError);
    EXPECT_FALSE(mutex.isOwnedByCurrentThread());
    other.join();
    EXPECT_TRUE(otherLocked.load());
}

TEST(QvMutexTest, TryLockTakesAFreeOrOwnMutexAndNeverWaitsForAnotherOwner)
{
    QvMutex mutex(u"try");
    ASSERT_EQ(mutex.tryLock().getCode(), QvError::eNoError);
    EXPECT_TRUE(mutex.isOwnedByCurrentThread());
    ASSERT_EQ(mutex.tryLock().getCode(), QvError::eNoError);   // the owner again: one more level

    std::thread other([&] {
        // A tryLock on a mutex held by another thread answers eTimeout at once instead of waiting,
        // and takes no ownership.
        EXPECT_EQ(mutex.tryLock().getCode(), QvError::eTimeout);
        EXPECT_FALSE(mutex.isOwnedByCurrentThread());
    });
    other.join();
    ASSERT_EQ(mutex.unlock().getCode(), QvError::eNoError);
    EXPECT_TRUE(mutex.isOwnedByCurrentThread());
    ASSERT_EQ(mutex.unlock().getCode(), QvError::eNoError);

    // With both levels released the mutex is free, so a tryLock from a fresh thread succeeds and
    // that thread owns it until it unlocks.
    std::thread taker([&] {
        EXPECT_EQ(mutex.tryLock().getCode(), QvError::eNoError);
        EXPECT_TRUE(mutex.isOwnedByCurrentThread());
        mutex.unlock();
    });
    taker.join();
    EXPECT_FALSE(mutex.isOwnedByCurrentThread());
}

TEST(QvMutexTest, UnlockByAThreadThatDoesNotOwnItFails)
{
    LogRecorder log;
    QvMutex mutex(u"not-mine");
    // A mutex never locked has no owner, so unlock from this thread fails with eSomeError; the
    // level 6 log line names the mutex and carries the OS error code in square brackets.
    EXPECT_EQ(mutex.unlock().getCode(), QvError::eSomeError);
    const auto records = log.find(u"ReleaseMutex(\"not-mine\") failed - ", 6);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].message.find(u"[288]"), std::u16string::npos);
}

TEST(QvMutexTest, OwnerThreadEndingAbandonsTheMutex)
{
    QvMutex mutex(u"abandoned");
    // The owner thread ends while still holding the lock, without ever unlocking it.
    std::thread owner([&] { ASSERT_EQ(mutex.lock().getCode(), QvError::eNoError); });
    owner.join();
    // The next lock answers eWaitAbandoned yet still takes ownership, so a single unlock frees the
    // mutex and later locks answer eNoError again.
    EXPECT_EQ(mutex.lock().getCode(), QvThreadError::eWaitAbandoned);
    EXPECT_TRUE(mutex.isOwnedByCurrentThread());
    EXPECT_EQ(mutex.unlock().getCode(), QvError::eNoError);
    EXPECT_EQ(mutex.lock().getCode(), QvError::eNoError);
    mutex.unlock();
}

TEST(QvMutexDeadlockTest, BlockedLockReportsOnceSignalsTheWatchdogAndKeepsWaiting)
{
    qvtest::ShortDeadlockWaits waits(20);
    // The watchdog event is created before the mutex blocks, so the deadlock report has an event
    // to set.
    const std::unique_ptr<QvEvent> watchdog = createWatchdogEvent();
    QvMutex mutex(u"blocked");
    qvtest::MutexHolder holder(mutex, u"Holder");
    LogRecorder log;

    std::atomic<bool> locked{false};
    std::thread waiter([&] {
        EXPECT_EQ(mutex.lock().getCode(), QvError::eNoError);
        locked = true;
        mutex.unlock();
    });
    // The report is written, then the lock waits on: the holder still has it.
    ASSERT_TRUE(eventually([&] { return watchdog->isSet().getCode() == QvStatus::eYes; }));
    EXPECT_FALSE(locked.load());
    holder.release();
    waiter.join();
    EXPECT_TRUE(locked.load());

    const auto headline = log.find(u"Deadlock detected while trying to lock mutex blocked, owned by thread ", 6);
    ASSERT_EQ(headline.size(), 1u);
    EXPECT_NE(headline[0].message.find(u"(Holder)."), std::u16string::npos);
    // Each search starts from the previous hit, so the indexes prove that the headline, "Locked
    // from", the context and the return address come in that order.
    const int first = log.indexOf(u"Deadlock detected");
    const int lockedFrom = log.indexOf(u"Locked from: 0x", first);
    const int context = log.indexOf(u"Current thread context:", lockedFrom);
    const int returnAddress = log.indexOf(u"Current thread return address: 0x", context);
    ASSERT_GE(lockedFrom, 0);
    ASSERT_GE(context, 0);
    ASSERT_GE(returnAddress, 0);
    const auto records = log.records();
    // "Locked from" is logged at level 2, while the context and return address lines are logged at
    // level 6.
    EXPECT_EQ(records[lockedFrom].level, 2);
    EXPECT_EQ(records[context].level, 6);
    EXPECT_EQ(records[returnAddress].level, 6);
    // A single context line shows the report is written once, although the waiter times out many
    // deadlock waits.
    EXPECT_EQ(log.count(u"Current thread context:"), 1u);
}

TEST(QvMutexDeadlockTest, ReportNamesTheCurrentOwnerNotAnEarlierOne)
{
    // The owner's name is kept in one buffer reused from owner to owner.
    struct Case
    {
        const char16_t* earlier;
        const char16_t* current;
        const char16_t* shown;
    };
    // Each case writes a different name into the owner buffer before the current owner: first a
    // longer name, then a shorter one, then an empty current name whose report must end in "().".
    for (const Case& c : {Case{u"LongEarlierOwner", u"Holder", u"(Holder)."}, Case{u"Hold", u"LaterHolder", u"(LaterHolder)."},
                          Case{u"EarlierOwner", u"", u"()."}}) {
        SCOPED_TRACE(std::string(c.current, c.current + std::char_traits<char16_t>::length(c.current)));
        qvtest::ShortDeadlockWaits waits(20);
        const std::unique_ptr<QvEvent> watchdog = createWatchdogEvent();
        QvMutex mutex(u"reused");
        // A temporary holder takes and releases the mutex under the earlier name, so that name is
        // the last one written into the buffer before the current holder's name.
        qvtest::MutexHolder(mutex, c.earlier).release();
        qvtest::MutexHolder holder(mutex, c.current);
        LogRecorder log;
        std::thread waiter([&] {
            mutex.lock();
            mutex.unlock();
        });
        ASSERT_TRUE(eventually([&] { return log.count(u"Deadlock detected") > 0; }));
        holder.release();
        waiter.join();
        const auto headline = log.find(u"Deadlock detected while trying to lock mutex reused, owned by thread ", 6);
        ASSERT_EQ(headline.size(), 1u);
        const std::u16string& message = headline[0].message;
        const std::u16string shown(c.shown);
        // The headline must end with the current owner's name in parentheses; a leftover tail of a
        // longer earlier name would break this suffix match.
        EXPECT_TRUE(message.size() >= shown.size() && message.compare(message.size() - shown.size(), shown.size(), shown) == 0)
            << std::string(message.begin(), message.end());
    }
}

TEST(QvMutexDeadlockTest, NoReportWhenDetectionIsOff)
{
    struct Case
    {
        const char* what;
        bool processSwitch;
        bool mutexDetectionDisabled;
    };
    for (const Case& c : {Case{"mutex created without detection", true, true},
                          Case{"process-wide switch off", false, false}}) {
        SCOPED_TRACE(c.what);
        qvtest::ShortDeadlockWaits waits(5);
        // The first argument is the process-wide detection switch; the first case leaves it on and
        // disables detection on the mutex itself through its fourth constructor argument.
        QvDeadlockSettings::setDetectionForTesting(c.processSwitch, true);
        QvMutex mutex(u"quiet", 0, 0, c.mutexDetectionDisabled);
        qvtest::MutexHolder holder(mutex, u"Holder");
        LogRecorder log;
        std::thread waiter([&] {
            mutex.lock();
            mutex.unlock();
        });
        // Many deadlock waits pass while the waiter is blocked.
        QvThread::sleep(60);
        holder.release();
        waiter.join();
        EXPECT_EQ(log.count(u"Deadlock detected"), 0u);
    }
}

TEST(QvMutexDeadlockTest, NoReportWhenTheMachineSleptThroughTheWait)
{
    qvtest::ShortDeadlockWaits waits(20);
    qvtest::FakeTicks ticks;
    QvMutex mutex(u"slept");
    qvtest::MutexHolder holder(mutex, u"Holder");
    LogRecorder log;
    // Every tick reading jumps by more than the wait plus the slack: the gap
    // around the timed-out wait is a suspend, not a deadlock.
    ticks.advanceOnEveryRead(20 + QvDeadlockSettings::kSuspendSlackMs + 1);
    std::atomic<bool> locked{false};
    std::thread waiter([&] {
        mutex.lock();
        locked = true;
        mutex.unlock();
    });
    QvThread::sleep(60);
    holder.release();
    waiter.join();
    // The lock still succeeds once the holder releases; only the report is skipped.
    EXPECT_TRUE(locked.load());
    EXPECT_EQ(log.count(u"Deadlock detected"), 0u);
}

TEST(QvMutexLockRateTest, BusyLongLivedMutexReportsItsLockRate)
{
    struct Case
    {
        int locks;
        uint32 lifeMs;
        bool reported;
    };
    // A report needs a mutex at least 10 s old and at least 200 locks per second over whole
    // seconds: 2400 locks over 12999 ms count as 12 s, and 2400 / 12 = 200 is reported, while 2399
    // / 12 gives 199 and is not.
    const Case cases[] = {
        {3000, 12000, true},    // 250 a second for 12 s
        {3000, 9999, false},    // not 10 s old
        {2399, 12000, false},   // 199 a second
        {2400, 12999, true},    // 200 a second, whole seconds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locks);
        qvtest::FakeTicks ticks;
        LogRecorder log;
        {
            QvMutex mutex(u"busy");
            for (int i = 0; i < c.locks; ++i) {
                mutex.lock();
                mutex.unlock();
            }
            // The clock moves forward before the scope closes, because the report is written when
            // the mutex is destroyed.
            ticks.advance(c.lifeMs);
        }
        const auto lines = log.find(u"Mutex \"busy\" had ", 0);
        ASSERT_EQ(lines.size(), c.reported ? 1u : 0u);
        if (c.locks == 3000 && c.reported) {
            EXPECT_EQ(lines[0].message, u"Mutex \"busy\" had 3000 locks in 12 seconds (250 locks/second)");
        }
    }
}

TEST(QvMutexTest, DestroyingAnOwnedMutexSaysSo)
{
    LogRecorder log;
    {
        QvMutex mutex(u"still-held");
        mutex.lock();
    }
    // Destroying a mutex that is still locked logs one level 3 line naming it.
    EXPECT_EQ(log.count(u"QvMutex::~QvMutex() Mutex \"still-held\" is locked.", 3), 1u);
}

TEST(QvMutexTest, FailedCreationLeavesANullHandle)
{
    LogRecorder log;
    // Scope 3 turns the name into "Global\BAD\NAME", upper-cased with the Global prefix as
    // makeEventName gives for scope 3; creating a mutex by that name fails.
    QvMutex mutex(u"bad\\name", 3);
    EXPECT_FALSE(mutex.getHandle());
    EXPECT_EQ(log.count(u"Failed to create mutex \"Global\\BAD\\NAME\"", 6), 1u);
    // With a null handle, lock and unlock both answer eNotInitialized.
    EXPECT_EQ(mutex.lock().getCode(), QvThreadError::eNotInitialized);
    EXPECT_EQ(mutex.unlock().getCode(), QvThreadError::eNotInitialized);
}

} // namespace
