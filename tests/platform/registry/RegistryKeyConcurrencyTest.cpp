/*
 * Stress tests for concurrent writers. Two threads, or two forked processes, write their own
 * values and one shared value under a single key. A polling reader must never see the shared value
 * mixed, and afterwards every private value must be present. Further tests check that a writer
 * killed mid-write leaves a whole value and a key that still accepts writes, and that threads
 * racing to create one path make it exactly once. writeRounds is the writer body for both threads
 * and children, and expectEveryValueOfBothWriters runs only after all writers finish.
 */
#include "platform/registry/RegistryKey.h"

#include "tests/platform/registry/RegistryTestHelpers.h"
#include "tests/support/TemporaryRegistryRoot.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>

namespace {

using namespace platform::registry;
using namespace qvtest::registry;

constexpr int kRounds = 120;

// The two writers write values of different sizes and bytes under one name, so
// a mix or a cut of them can never look whole.
Bytes patternOf(int writer)
{
    // 3000 bytes of one byte value against 5000 bytes of another. Any other length, or bytes from
    // the wrong writer, shows a torn value.
    return Bytes(writer == 0 ? 3000 : 5000, writer == 0 ? 0xAA : 0x55);
}

std::u16string ownValueName(int writer, int round)
{
    const std::string name = "W" + std::to_string(writer) + "-" + std::to_string(round);
    return std::u16string(name.begin(), name.end());
}

// Each writer sets values of its own and the shared one, through its own handle.
int writeRounds(int writer, int rounds)
{
    RegistryKey key;
    // A bool from != counts as 0 or 1, so failures counts the failed calls. Each writer makes its
    // own handle.
    int failures = RegistryKey(PredefinedKey::CurrentUser).createKey(u"Shared", kKeyAllAccess, key) != 0;
    for (int round = 0; round < rounds; ++round) {
        // round fits in the first byte because kRounds is 120. It is read back as value.data[0].
        const Bytes number{static_cast<std::uint8_t>(round), 0, 0, 0};
        failures += writeValue(key, ownValueName(writer, round), kRegDword, number) != 0;
        failures += writeValue(key, u"Shared", kRegBinary, patternOf(writer)) != 0;
    }
    return failures;
}

// Reads the shared value in one call (a size probe first could see the other
// writer's size): true unless it is there and not whole.
bool sharedValueIsWholeOrAbsent(const RegistryKey& key)
{
    // 8192 bytes exceeds the larger 5000-byte pattern. A whole value always fits, and any error
    // other than not-found counts as torn.
    Bytes buffer(8192);
    std::uint32_t size = static_cast<std::uint32_t>(buffer.size());
    std::uint32_t type = 0;
    const Win32Error error = key.queryValue(u"Shared", &type, buffer.data(), &size);
    if (error == kErrorFileNotFound) {
        return true;
    }
    // On success size holds the stored length, and the buffer is trimmed to it.
    buffer.resize(size);
    return error == 0 && type == kRegBinary && (buffer == patternOf(0) || buffer == patternOf(1));
}

class RegistryKeyConcurrencyTest : public ::testing::Test {
protected:
    void expectEveryValueOfBothWriters()
    {
        RegistryKey key;
        ASSERT_EQ(_user.openKey(u"Shared", kKeyRead, key), 0u);
        EXPECT_TRUE(sharedValueIsWholeOrAbsent(key));
        for (int writer = 0; writer < 2; ++writer) {
            for (int round = 0; round < kRounds; ++round) {
                StoredValue value;
                ASSERT_EQ(readValue(key, ownValueName(writer, round), value), 0u) << writer << " " << round;
                EXPECT_EQ(value.data[0], round);
            }
        }
    }

    qvtest::TemporaryRegistryRoot _root;
    RegistryKey _user{PredefinedKey::CurrentUser};
};

TEST_F(RegistryKeyConcurrencyTest, TwoThreadsWritingOneKeyLoseNothingAndNeverMixAValue)
{
    // The key exists before the writers start, so the reader's handle is valid from the first
    // poll.
    RegistryKey key = makeKey(_user, u"Shared");
    std::atomic<int> failures{0};
    std::atomic<int> running{2};
    std::thread writers[2];
    for (int writer = 0; writer < 2; ++writer) {
        writers[writer] = std::thread([&, writer] {
            failures += writeRounds(writer, kRounds);
            --running;
        });
    }
    int torn = 0;
    // The main thread polls until both writer threads have decremented running.
    while (running > 0) {
        torn += !sharedValueIsWholeOrAbsent(key);
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(torn, 0);
    expectEveryValueOfBothWriters();
}

TEST_F(RegistryKeyConcurrencyTest, TwoProcessesWritingOneKeyLoseNothingAndNeverMixAValue)
{
    RegistryKey key = makeKey(_user, u"Shared");
    pid_t children[2];
    for (int writer = 0; writer < 2; ++writer) {
        children[writer] = ::fork();
        ASSERT_GE(children[writer], 0);
        if (children[writer] == 0) {
            ::_exit(writeRounds(writer, kRounds) == 0 ? 0 : 1);
        }
    }
    int torn = 0;
    int finished = 0;
    int statuses[2] = {-1, -1};
    while (finished < 2) {
        torn += !sharedValueIsWholeOrAbsent(key);
        for (int writer = 0; writer < 2; ++writer) {
            // WNOHANG returns 0 while the child runs, and -1 in statuses marks a child not yet
            // reaped. After a reap the else branch counts the child once and zeroes its pid, so it
            // is neither counted nor waited on again.
            if (statuses[writer] == -1 && ::waitpid(children[writer], &statuses[writer], WNOHANG) == 0) {
                statuses[writer] = -1;
            } else if (statuses[writer] != -1 && children[writer] != 0) {
                children[writer] = 0;
                ++finished;
            }
        }
    }
    for (const int status : statuses) {
        // A child exits with 0 only if writeRounds saw no failed call.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(torn, 0);
    expectEveryValueOfBothWriters();
}

TEST_F(RegistryKeyConcurrencyTest, AWriterKilledAtAnyMomentLeavesAWholeValueAndNoStaleLock)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child writes alternating patterns forever. After 21 writes it signals, so the kill
        // lands during ongoing writes at no fixed point.
        RegistryKey key = makeKey(RegistryKey(PredefinedKey::CurrentUser), u"Shared");
        for (int round = 0;; ++round) {
            writeValue(key, u"Shared", kRegBinary, patternOf(round % 2));
            if (round == 20) {
                (void)!::write(ready[1], "x", 1);
            }
        }
    }
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(ready[0]);
    ::close(ready[1]);

    RegistryKey key;
    ASSERT_EQ(_user.openKey(u"Shared", kKeyAllAccess, key), 0u);
    StoredValue value;
    ASSERT_EQ(readValue(key, u"Shared", value), 0u);
    // Either whole pattern may be there, whichever write last completed. A cut one must not be.
    EXPECT_TRUE(value.data == patternOf(0) || value.data == patternOf(1));
    // The write succeeds, so nothing the killed process held blocks it.
    EXPECT_EQ(writeValue(key, u"After", kRegBinary, {1}), 0u);
    EXPECT_EQ(_user.deleteTree(u"Shared"), 0u);  // a temporary file the writer left goes too
}

TEST_F(RegistryKeyConcurrencyTest, ThreadsCreatingTheSameKeyAtOnceAgreeOnOneKey)
{
    constexpr int kThreads = 8;
    // The latch releases all eight threads together, so their createKey calls overlap.
    std::latch start(kThreads);
    std::atomic<int> createdCount{0};
    std::atomic<int> failures{0};
    std::thread creators[kThreads];
    for (std::thread& creator : creators) {
        creator = std::thread([&] {
            start.arrive_and_wait();
            RegistryKey key;
            std::uint32_t disposition = 0;
            failures += RegistryKey(PredefinedKey::CurrentUser)
                            .createKey(u"Race\\A\\B", kKeyAllAccess, key, &disposition) != 0;
            // Exactly one thread should report a new key; the others open the existing one.
            createdCount += disposition == kRegCreatedNewKey;
        });
    }
    for (std::thread& creator : creators) {
        creator.join();
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(createdCount, 1);
    RegistryKey race;
    ASSERT_EQ(_user.openKey(u"Race", kKeyRead, race), 0u);
    // Only one "A" exists under Race, with no duplicates.
    EXPECT_EQ(subKeyNames(race), std::vector<std::u16string>{u"A"});
}

}  // namespace
