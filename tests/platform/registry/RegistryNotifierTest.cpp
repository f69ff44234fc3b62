/*
 * Exercises change notification on registry keys, each request a one-shot callback armed by
 * notifyChange. The fixture gives every test a temporary registry root and a handle to the
 * current-user hive. drainNotifier writes to a fresh barrier key and waits for its own request, so
 * a test can assert that a request did not fire without timing guesses. Signal counts accumulate,
 * so a test that re-arms on the same signal waits for the running total.
 */
#include "platform/registry/RegistryNotifier.h"

#include "platform/registry/RegistryKey.h"
#include "tests/platform/registry/RegistryTestHelpers.h"
#include "tests/support/TemporaryRegistryRoot.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>

namespace {

using namespace platform::registry;
using namespace qvtest::registry;

// _root is declared before _user, so it is constructed first and destroyed last.
class RegistryNotifierTest : public ::testing::Test {
protected:
    // Arms a request that counts into the signal.
    static void arm(const RegistryKey& key, bool subtree, std::uint32_t filter, Signal& signal)
    {
        // A fatal assertion here returns only from arm, not from the test; the callback captures
        // the signal by reference, so the signal must outlive the request.
        ASSERT_EQ(key.notifyChange(subtree, filter, [&signal] { signal.fire(); }), 0u);
    }

    // Returns once the notifier has handled every change made so far: the
    // notifier reads one event queue in order and calls back in arming order,
    // so when a request armed now fires, any earlier request that was going to
    // fire has fired.
    void drainNotifier()
    {
        // A new key name per call means each barrier request watches a key no earlier change
        // touched.
        const std::string name = "Barrier" + std::to_string(_barriers++);
        // Widens each char to one unit, which holds because the name is plain ASCII.
        RegistryKey barrier = makeKey(_user, std::u16string(name.begin(), name.end()));
        Signal signal;
        arm(barrier, false, kRegNotifyChangeLastSet, signal);
        ASSERT_EQ(writeValue(barrier, u"V", kRegBinary, {1}), 0u);
        ASSERT_TRUE(signal.waitFor(1));
    }

    qvtest::TemporaryRegistryRoot _root;
    RegistryKey _user{PredefinedKey::CurrentUser};
    int _barriers = 0;
};

TEST_F(RegistryNotifierTest, AValueChangeFiresOnceAndTheRequestIsThenGone)
{
    RegistryKey key = makeKey(_user, u"Watched");
    Signal signal;
    arm(key, false, kRegNotifyChangeLastSet, signal);
    ASSERT_EQ(writeValue(key, u"V", kRegDword, {1, 0, 0, 0}), 0u);
    ASSERT_TRUE(signal.waitFor(1));

    // The request already fired, so this write and the delete must not raise the count past 1.
    ASSERT_EQ(writeValue(key, u"V", kRegDword, {2, 0, 0, 0}), 0u);
    ASSERT_EQ(key.deleteValue(u"V"), 0u);
    drainNotifier();
    EXPECT_EQ(signal.count(), 1);

    arm(key, false, kRegNotifyChangeLastSet, signal);
    // Deleting a missing value fails with file-not-found and changes nothing, so the re-armed
    // request must stay pending.
    ASSERT_EQ(key.deleteValue(u"Missing"), kErrorFileNotFound);  // no change, no signal
    drainNotifier();
    EXPECT_EQ(signal.count(), 1);
    ASSERT_EQ(writeValue(key, u"V", kRegDword, {3, 0, 0, 0}), 0u);
    // The count is cumulative, so the second firing shows as 2.
    EXPECT_TRUE(signal.waitFor(2));
}

TEST_F(RegistryNotifierTest, EachFilterSeesOnlyItsOwnKindOfChange)
{
    RegistryKey key = makeKey(_user, u"Watched");
    RegistryKey existing = makeKey(key, u"Existing");
    Signal values;
    Signal names;
    arm(key, false, kRegNotifyChangeLastSet, values);
    arm(key, false, kRegNotifyChangeName, names);

    // Changes below the key, without the subtree flag, are nobody's business.
    ASSERT_EQ(writeValue(existing, u"V", kRegBinary, {1}), 0u);
    drainNotifier();
    EXPECT_EQ(values.count(), 0);
    EXPECT_EQ(names.count(), 0);

    // A new sub-key changes names, so only the name request fires and the value request stays
    // pending.
    makeKey(key, u"Added");
    ASSERT_TRUE(names.waitFor(1));
    drainNotifier();
    EXPECT_EQ(values.count(), 0);

    // The name request is re-armed because it was used up by the sub-key creation.
    arm(key, false, kRegNotifyChangeName, names);
    ASSERT_EQ(key.deleteKey(u"Added"), 0u);
    ASSERT_TRUE(names.waitFor(2));

    // The value request armed at the start is still pending, and a value on the key itself fires
    // it.
    ASSERT_EQ(writeValue(key, u"V", kRegBinary, {1}), 0u);
    EXPECT_TRUE(values.waitFor(1));
}

TEST_F(RegistryNotifierTest, ASubtreeRequestSeesValuesDeepBelowAndInKeysAddedLater)
{
    RegistryKey key = makeKey(_user, u"Tree");
    RegistryKey deep = makeKey(key, u"A\\B\\C");
    Signal signal;
    arm(key, true, kRegNotifyChangeLastSet, signal);
    ASSERT_EQ(writeValue(deep, u"V", kRegBinary, {1}), 0u);
    ASSERT_TRUE(signal.waitFor(1));

    arm(key, true, kRegNotifyChangeLastSet, signal);
    RegistryKey added = makeKey(key, u"A\\New\\Newer");
    drainNotifier();
    EXPECT_EQ(signal.count(), 1);  // adding keys is not a value change
    // A key created after arming still lies in the watched subtree.
    ASSERT_EQ(writeValue(added, u"V", kRegBinary, {1}), 0u);
    EXPECT_TRUE(signal.waitFor(2));
}

TEST_F(RegistryNotifierTest, AChangeMadeByAnotherProcessFires)
{
    RegistryKey key = makeKey(_user, u"Watched");
    Signal signal;
    arm(key, false, kRegNotifyChangeLastSet, signal);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child opens the key by path through its own handle, and _exit leaves without running the
    // test framework's exit handlers in the forked copy.
    if (child == 0) {
        RegistryKey opened;
        const bool written = RegistryKey(PredefinedKey::CurrentUser).openKey(u"Watched", kKeyWrite, opened) == 0
            && writeValue(opened, u"FromChild", kRegBinary, {1}) == 0;
        ::_exit(written ? 0 : 1);
    }
    int status = 0;
    // The test waits for the child to finish writing before waiting for the signal.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(signal.waitFor(1));
}

TEST_F(RegistryNotifierTest, ClosingTheHandleOrDeletingTheKeyFiresPendingRequests)
{
    RegistryKey key = makeKey(_user, u"Closed");
    Signal closed;
    arm(key, false, kRegNotifyChangeLastSet, closed);
    arm(key, true, kRegNotifyChangeName, closed);
    key.close();
    // Both requests fire, the subtree name request as well as the value request.
    EXPECT_EQ(closed.count(), 2);  // in the closing thread, before close returns

    RegistryKey doomed = makeKey(_user, u"Doomed");
    Signal deleted;
    arm(doomed, false, kRegNotifyChangeLastSet, deleted);
    // Deleting the key fires the request pending on a handle still open to it.
    ASSERT_EQ(_user.deleteKey(u"Doomed"), 0u);
    EXPECT_TRUE(deleted.waitFor(1));
}

TEST_F(RegistryNotifierTest, ACallbackMayArmTheNextRequest)
{
    RegistryKey key = makeKey(_user, u"Rearmed");
    Signal signal;
    // The counter is atomic because the callback may run on another thread than the test.
    std::atomic<int> calls = 0;
    std::function<void()> rearm;
    // Armed again before the signal: the test writes the next value as soon as it sees it.
    rearm = [&] {
        // The first two calls re-arm and the third does not: calls reaches 1, 2, then 3, so no
        // request is left after the last write.
        if (++calls < 3) {
            EXPECT_EQ(key.notifyChange(false, kRegNotifyChangeLastSet, rearm), 0u);
        }
        signal.fire();
    };
    ASSERT_EQ(key.notifyChange(false, kRegNotifyChangeLastSet, rearm), 0u);
    for (int round = 1; round <= 3; ++round) {
        ASSERT_EQ(writeValue(key, u"V", kRegBinary, {static_cast<std::uint8_t>(round)}), 0u);
        ASSERT_TRUE(signal.waitFor(round));
    }
}

TEST_F(RegistryNotifierTest, BadFiltersAreRefused)
{
    RegistryKey key = makeKey(_user, u"Filters");
    // A zero filter and the two other values tested are refused.
    for (const std::uint32_t filter : {0u, 0x20u, 0x80000000u}) {
        EXPECT_EQ(key.notifyChange(false, filter, [] {}), kErrorInvalidParameter) << filter;
    }
    // A missing callback is refused even with a valid filter.
    EXPECT_EQ(key.notifyChange(false, kRegNotifyChangeLastSet, nullptr), kErrorInvalidParameter);
}

}  // namespace
