/*
 * Exercises SingularGuard and its scoped form. The guard forwards one lock and one matching unlock
 * to a shared ILockable and refuses any call made out of that order. A counting lockable shows
 * which calls reach it, and a log capture shows that a failed lock is reported.
 */
#include "comm/thread/SingularGuard.h"

#include <gtest/gtest.h>

#include "comm/thread/Lockable.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "tests/support/LogCapture.h"

namespace comm::thread {
namespace {

// Counts forwarded calls and answers with whatever code the test sets, so a failing lock can be
// scripted.
class CountingGuardLockable : public ILockable
{
public:
    int32 lock() override { ++locks; return lockAnswer; }
    int32 unlock() override { ++unlocks; return unlockAnswer; }

    int locks = 0;
    int unlocks = 0;
    int32 lockAnswer = QvError::eNoError;
    int32 unlockAnswer = QvError::eNoError;
};

TEST(SingularGuardTest, WithoutLockableEverythingSucceedsAndNothingLocks)
{
    SingularGuard guard(nullptr);
    EXPECT_EQ(guard.lock(), QvError::eNoError);
    EXPECT_FALSE(guard.isLocked());
    EXPECT_EQ(guard.unlock(), QvError::eNoError);
}

TEST(SingularGuardTest, RefusesASecondLockAndAStrayUnlock)
{
    auto lockable = std::make_shared<CountingGuardLockable>();
    SingularGuard guard(lockable);
    // A stray unlock is refused before it reaches the lockable, as the zero unlock count shows.
    EXPECT_EQ(guard.unlock(), QvError::eBadStatus);
    EXPECT_EQ(lockable->unlocks, 0);
    EXPECT_EQ(guard.lock(), QvError::eNoError);
    EXPECT_EQ(guard.lock(), QvError::eBadStatus);
    EXPECT_EQ(lockable->locks, 1);
    EXPECT_EQ(guard.unlock(), QvError::eNoError);
    EXPECT_FALSE(guard.isLocked());
}

TEST(SingularGuardTest, LockFailureIsLoggedAndKeepsTheFlag)
{
    qvtest::LogCapture capture;
    auto lockable = std::make_shared<CountingGuardLockable>();
    lockable->lockAnswer = QvError::eTimeout;
    SingularGuard guard(lockable);
    // The lockable's own code comes back unchanged, and the guard does not mark itself locked.
    EXPECT_EQ(guard.lock(), QvError::eTimeout);
    EXPECT_FALSE(guard.isLocked());
    bool logged = false;
    for (const auto& record : capture.snapshot()) {
        if (record.level == 2 && record.message.find(u"SingularGuard::lock: failed to acquire lock") == 0) logged = true;
    }
    EXPECT_TRUE(logged);
}

TEST(SingularGuardTest, ScopedGuardHoldsAMutexForItsScope)
{
    auto lockable = std::make_shared<Lockable<QvMutex>>(u"SingularGuardTest");
    {
        ScopedSingularGuard guard(lockable);
        EXPECT_TRUE(guard.isLocked());
    }
    // Released: a fresh guard takes it again.
    SingularGuard again(lockable);
    EXPECT_EQ(again.lock(), QvError::eNoError);
    EXPECT_EQ(again.unlock(), QvError::eNoError);
}

} // namespace
} // namespace comm::thread
