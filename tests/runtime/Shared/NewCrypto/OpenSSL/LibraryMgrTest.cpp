/*
 * Tests the OpenSSL library manager: getInstance hands every thread one shared, started manager,
 * and start and cleanup each happen once and are logged. The static locking callback enters and
 * leaves numbered locks of the current instance, and misuse of the callback is logged, asserted
 * and raised as a contract violation. ScopedManager swaps a test's own manager in through
 * exchangeInstanceForTesting so the static callback reaches it, and puts the previous one back
 * when it goes out of scope.
 */
#include "runtime/Shared/NewCrypto/OpenSSL/LibraryMgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <openssl/crypto.h>

#include "tests/support/QvTestLog.h"

namespace {

using brqcrypto::openssl::LibraryMgr;

// Puts a manager of the test's own in place of the process's one.
class ScopedManager
{
public:
    // The exchange returns the instance that was current, and it is kept so the destructor can
    // restore it; passing null leaves the callback with no manager, which the last test relies on.
    explicit ScopedManager(std::shared_ptr<LibraryMgr> manager)
        : _previous(LibraryMgr::exchangeInstanceForTesting(std::move(manager)))
    {
    }
    ~ScopedManager() { LibraryMgr::exchangeInstanceForTesting(std::move(_previous)); }
    ScopedManager(const ScopedManager&) = delete;
    ScopedManager& operator=(const ScopedManager&) = delete;

private:
    std::shared_ptr<LibraryMgr> _previous;
};

TEST(LibraryMgrTest, GetInstanceMakesOneStartedManagerForAllThreads)
{
    // Eight threads race on the first call, and each writes only its own slot, so the vector needs
    // no lock; afterwards every slot must hold the same pointer as a later call.
    std::vector<std::shared_ptr<LibraryMgr>> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen) threads.emplace_back([&slot] { slot = LibraryMgr::getInstance(); });
    for (auto& thread : threads) thread.join();

    const std::shared_ptr<LibraryMgr> manager = LibraryMgr::getInstance();
    ASSERT_NE(manager, nullptr);
    EXPECT_TRUE(manager->isInitialized());
    // A started manager holds exactly as many locks as OpenSSL asks for.
    EXPECT_EQ(manager->getLockCount(), static_cast<std::size_t>(CRYPTO_num_locks()));
    for (const auto& other : seen) EXPECT_EQ(other, manager);
}

TEST(LibraryMgrTest, StartsOnceAndIsNeverStartedAgainAfterCleanup)
{
    LibraryMgr manager;
    EXPECT_FALSE(manager.isInitialized());
    EXPECT_EQ(manager.getLockCount(), 0u);

    EXPECT_EQ(manager._initializeAndStart().getCode(), QvError::eNoError);
    EXPECT_TRUE(manager.isInitialized());
    // A second start on a started manager succeeds without changing anything.
    EXPECT_EQ(manager._initializeAndStart().getCode(), QvError::eNoError);
    EXPECT_EQ(manager.getLockCount(), static_cast<std::size_t>(CRYPTO_num_locks()));

    EXPECT_EQ(manager._shutdownAndCleanup().getCode(), QvError::eNoError);
    EXPECT_FALSE(manager.isInitialized());
    EXPECT_EQ(manager.getLockCount(), 0u);
    // After cleanup the manager stays down yet still answers eNoError, so only isInitialized and
    // the lock count show that the start was refused.
    EXPECT_EQ(manager._initializeAndStart().getCode(), QvError::eNoError);
    EXPECT_FALSE(manager.isInitialized());
    EXPECT_EQ(manager.getLockCount(), 0u);
}

TEST(LibraryMgrTest, LogsItsStartAndCleanupAtDebugLevel)
{
    QvTestLog log;
    {
        // Only the start is called here; the manager's destruction at the closing brace must log
        // the cleanup, and each name must appear exactly once.
        LibraryMgr manager;
        manager._initializeAndStart();
    }
    EXPECT_EQ(log.count(u"brqcrypto::openssl::LibraryMgr::_initializeAndStart()"), 1u);
    EXPECT_EQ(log.count(u"brqcrypto::openssl::LibraryMgr::_shutdownAndCleanup()"), 1u);
}

TEST(LibraryMgrTest, CallbackEntersAndLeavesTheNumberedSection)
{
    auto manager = std::make_shared<LibraryMgr>();
    manager->_initializeAndStart();
    // lockingCallback is static, so the started manager must be the current instance for the
    // callback to reach its locks.
    ScopedManager scoped(manager);

    LibraryMgr::lockingCallback(CRYPTO_LOCK, 0, "test.c", 1);
    // Another thread waits for the section while this one holds it.
    std::atomic<bool> otherEntered{false};
    // This thread blocks on lock 0 until the main thread releases it with the fourth call, so
    // otherEntered stays false until then.
    std::thread other([&] {
        LibraryMgr::lockingCallback(CRYPTO_LOCK, 0, "test.c", 2);
        otherEntered = true;
        LibraryMgr::lockingCallback(CRYPTO_UNLOCK, 0, "test.c", 3);
    });
    EXPECT_FALSE(otherEntered);
    LibraryMgr::lockingCallback(CRYPTO_UNLOCK, 0, "test.c", 4);
    other.join();
    EXPECT_TRUE(otherEntered);
}

TEST(LibraryMgrTest, CallbackMisuseIsLoggedAssertedAndRaised)
{
    struct Case
    {
        const char* name;
        bool start;
        bool cleanUp;
        int32 lockNumber;
        std::u16string logged;
        std::u16string asserted;
    };
    // Each case sets a manager state and a lock number that handleLockRequest must reject; the
    // texts are written for a lock count of 1, so -1 and 1 both fall outside the only valid
    // number, 0.
    const std::vector<Case> cases = {
        {"before start", false, false, 0, u"openssl file <crypto/x.c> line <7> called us before initialization.",
         u"openssl file <crypto/x.c> line <7> called us before initialization."},
        {"after cleanup", true, true, 0, u"openssl file <crypto/x.c> line <7> called us after cleanup.",
         u"openssl file <crypto/x.c> line <7> called us after cleanup."},
        {"negative lock", true, false, -1,
         u"openssl file <crypto/x.c> line <7> called us with invalid lock number<-1> out of <.1> locks.",
         u"Invalid lock number <-1> out of <1>."},
        {"lock beyond count", true, false, 1,
         u"openssl file <crypto/x.c> line <7> called us with invalid lock number<1> out of <.1> locks.",
         u"Invalid lock number <1> out of <1>."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryMgr manager;
        if (c.start) manager._initializeAndStart();
        if (c.cleanUp) manager._shutdownAndCleanup();

        QvTestLog log;
        // QvTestContract turns the failed contract into a thrown QvTestContractViolation, so the
        // call never returns normally.
        QvTestContract contract;
        try {
            manager.handleLockRequest(CRYPTO_LOCK, c.lockNumber, "crypto/x.c", 7);
            ADD_FAILURE() << "no contract violation";
        } catch (const QvTestContractViolation& violation) {
            EXPECT_EQ(violation.exceptionCode, 0xE000000Au);
        }
        bool loggedAtError = false;
        bool assertedAtCritical = false;
        // The logged text must follow " : " in a level 3 record, and the asserted text must follow
        // ". " in a level 6 record that starts with the assertion prefix.
        for (const auto& record : log.records()) {
            if (record.level == 3 && record.message.find(u" : " + c.logged) != std::u16string::npos) {
                loggedAtError = true;
            }
            if (record.level == 6 && record.message.find(u"Assertion failure at ") == 0 &&
                record.message.find(u". " + c.asserted) != std::u16string::npos) {
                assertedAtCritical = true;
            }
        }
        EXPECT_TRUE(loggedAtError);
        EXPECT_TRUE(assertedAtCritical);
    }
}

TEST(LibraryMgrTest, CallbackWithoutAnyManagerIsTheBeforeStartMisuse)
{
    // With no manager installed, the callback takes the before-start path; the text is counted
    // twice because the logged line and the assertion carry the same words.
    ScopedManager scoped(nullptr);
    QvTestLog log;
    QvTestContract contract;
    EXPECT_THROW(LibraryMgr::lockingCallback(CRYPTO_LOCK, 0, "f.c", 1), QvTestContractViolation);
    EXPECT_EQ(log.count(u"called us before initialization."), 2u);
}

} // namespace
