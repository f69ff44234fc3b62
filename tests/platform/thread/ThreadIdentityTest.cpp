/*
 * Checks thread identity on Linux: currentThreadId equals gettid on each thread,
 * currentThreadSerialNumber is nonzero, fixed for a thread and different between threads, and
 * setCurrentThreadName stores a name the OS reports back, cut to fit.
 */
#include "platform/thread/ThreadIdentity.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace platform::thread {
namespace {

std::string osThreadName()
{
    // 32 bytes is more than the 16 bytes, terminator included, that Linux allows a thread name.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

TEST(ThreadIdentityTest, ThreadIdIsTheLinuxThreadId)
{
    EXPECT_EQ(currentThreadId(), static_cast<uint32_t>(gettid()));
    uint32_t other = 0;
    uint32_t otherLinux = 0;
    std::thread([&] {
        other = currentThreadId();
        otherLinux = static_cast<uint32_t>(gettid());
    }).join();
    EXPECT_EQ(other, otherLinux);
    EXPECT_NE(other, currentThreadId());
}

TEST(ThreadIdentityTest, SerialNumberIsStablePerThreadAndNeverShared)
{
    const uint32_t mine = currentThreadSerialNumber();
    EXPECT_GT(mine, 0u);
    EXPECT_EQ(currentThreadSerialNumber(), mine);

    uint32_t first = 0;
    uint32_t second = 0;
    std::thread([&] { first = currentThreadSerialNumber(); }).join();
    // The two threads run one after the other, so the second may reuse the first one's OS id;
    // their serial numbers must still differ.
    std::thread([&] { second = currentThreadSerialNumber(); }).join();
    EXPECT_NE(first, mine);
    EXPECT_NE(second, mine);
    EXPECT_NE(first, second);
}

TEST(ThreadIdentityTest, ThreadNameIsCutToFifteenBytesOnACharacterBoundary)
{
    struct Case
    {
        std::string given;
        std::string stored;
    };
    // At most 15 bytes are kept: seven two-byte characters take 14 bytes, an eighth is dropped
    // whole rather than split, and an embedded NUL ends the name at "ab".
    const Case cases[] = {
        {"Worker", "Worker"},
        {"QvDynamicPoolWorkerThread", "QvDynamicPoolWo"},
        {"123456789012345", "123456789012345"},
        // Two-byte characters: the eighth would straddle byte 15.
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
        {std::string("ab\0cd", 5), "ab"},
    };
    // Renamed on a spare thread so the test runner's own thread keeps its name.
    std::thread([&] {
        for (const Case& test : cases) {
            SCOPED_TRACE(test.stored);
            EXPECT_EQ(setCurrentThreadName(test.given), test.stored);
            EXPECT_EQ(osThreadName(), test.stored);
        }
    }).join();
}

} // namespace
} // namespace platform::thread
