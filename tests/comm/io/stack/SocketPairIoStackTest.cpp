/*
 * Drives an IoStack built on a BufferedDevice over one end of a Unix socketpair, while two threads
 * on the far end send and receive 100 KB each. The harness advances time in 1 ms steps until both
 * directions are complete or 30 seconds of wall time pass. The test then checks the bytes, the
 * largest push and the device's byte counters. Closing the far end must then bring the stack to
 * kClosed and leave a shutdown event on the owner stack.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

#include "comm/io/device/BufferedDevice.h"
#include "comm/io/device/DeviceStats.h"
#include "comm/io/stack/IoStack.h"
#include "comm/stats/StatsTree.h"
#include "tests/support/comm/RecordingStack.h"
#include "tests/support/comm/SocketPairDevice.h"
#include "tests/support/comm/TestComponent.h"
#include "tests/support/comm/TestIoService.h"
#include "tests/support/comm/ThreadHarness.h"

namespace comm::io::stack {
namespace {

// Each direction carries 102400 bytes. That is many times kBufferLimit, and with pushes capped at
// kReadSize (checked below), the inbound data needs at least 100 pushes.
constexpr std::size_t kBytes = 100 * 1024;
constexpr uint32 kReadSize = 1024;
constexpr uint32 kBufferLimit = 4096;

// Byte i is seed + i % 251, so pattern(3, 'a') is "abc" and the cycle restarts at i = 251. Since
// 251 divides neither 1024 nor 4096, chunk edges fall at shifting points of the cycle, so a
// dropped, doubled or reordered chunk shows up as a mismatch.
std::string pattern(std::size_t size, char seed)
{
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(seed + i % 251);
    return out;
}

// 100 KB each way between a top component and the far end of a socketpair,
// then the far end closes and the io stack shuts down.
TEST(SocketPairIoStackTest, CarriesBytesBothWaysThenShutsDown)
{
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    const int farEnd = ends[1];
    auto ioService = std::make_shared<qvtest::TestIoService>();
    qvtest::ThreadHarness harness(1000000, {std::make_shared<qvtest::PollDevicePolicy>(false),
                                            std::make_shared<qvtest::PollDevicePolicy>(true), ioService});
    ASSERT_TRUE(harness.ready());

    // The test keeps this node so that, at the end, it can read the bytesRead and bytesWritten
    // counted by the device's stats provider.
    const auto statsParent = std::make_shared<comm::stats::StatsNode<device::DeviceStats>>(
        QvString(u"device"), std::make_shared<device::DeviceStats>());
    auto inner = std::make_shared<qvtest::SocketPairDevice>(std::make_shared<qvtest::FdDescriptor>(7, ends[0]));
    auto device = std::make_shared<device::BufferedDevice>(
        inner, std::make_shared<stats::DeviceStatsProvider>(7, statsParent), kReadSize, kBufferLimit);
    std::shared_ptr<DeviceStack> deviceStack;
    ASSERT_EQ(comm::stack::createStack(deviceStack, device), 2000);
    std::shared_ptr<IoStack> ioStack;
    ASSERT_EQ(IoStack::create(deviceStack, ioStack), 2000);
    std::shared_ptr<qvtest::RecordingStack> owner;
    ASSERT_EQ(comm::stack::createStack(owner, u"Owner"), 2000);
    // Gives the io stack the owner whose outbound queue the last checks read for the shutdown
    // event.
    ioStack->copyStackId(comm::stack::StackId{owner, {}, 0, 0});
    ASSERT_EQ(ioStack->open(), 2000);
    std::shared_ptr<qvtest::TestComponent> top;
    ASSERT_EQ(comm::stack::createStack(top), 2000);
    top->pullBytes = kBufferLimit;
    ASSERT_EQ(ioStack->addComponent(top), 2000);

    const std::string outbound = pattern(kBytes, 'a');
    const std::string inbound = pattern(kBytes, 'A');
    std::string farReceived;
    std::atomic<bool> farDone{false};
    // Loops because send may take only part of the buffer. MSG_NOSIGNAL makes a closed peer return
    // an error instead of raising SIGPIPE, and any n <= 0 ends the thread.
    std::thread farWriter([&] {
        std::size_t sent = 0;
        while (sent < inbound.size()) {
            const ssize_t n = ::send(farEnd, inbound.data() + sent, inbound.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    });
    // Stops at kBytes or at end of stream or error. In every case it sets farDone, so a short read
    // still ends the wait and is caught by the content check.
    std::thread farReader([&] {
        char chunk[4096];
        while (farReceived.size() < kBytes) {
            const ssize_t n = ::recv(farEnd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            farReceived.append(chunk, static_cast<std::size_t>(n));
        }
        farDone = true;
    });
    top->send(outbound, 1000);

    // Steps the harness 1 ms at a time until the predicate holds or 30 seconds of wall time pass,
    // then returns the predicate's final value.
    const auto runUntil = [&harness](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline) harness.advanceMilliseconds(1);
        return done();
    };
    const bool carried = runUntil([&] { return farDone.load() && top->received.size() >= kBytes; });
    // On timeout the threads may still be blocked in send or recv. Shutting down the far end makes
    // those calls return, so the joins below cannot hang.
    if (!carried) ::shutdown(farEnd, SHUT_RDWR);
    farWriter.join();
    farReader.join();
    // The assert comes after the joins. An early return with a joinable std::thread would call
    // std::terminate.
    ASSERT_TRUE(carried);
    EXPECT_TRUE(farReceived == outbound) << "outbound bytes arrive whole and in order";
    EXPECT_TRUE(top->received == inbound) << "inbound bytes arrive whole and in order";
    EXPECT_LE(top->largestPush, kReadSize);
    const auto& counted = *dynamic_cast<device::DeviceStats*>(statsParent->value());
    EXPECT_EQ(counted.bytesRead, kBytes);
    EXPECT_EQ(counted.bytesWritten, kBytes);

    ::close(farEnd);
    // Closing the far end gives the near end end-of-stream, which must drive the stack to kClosed
    // within the same 30-second limit.
    EXPECT_TRUE(runUntil([&] { return ioStack->getState() == IoStack::kClosed; }));
    ASSERT_FALSE(owner->outbound.empty());
    EXPECT_EQ(owner->outbound.front().type, comm::stack::kShutdownEvent) << "the owner hears of the shutdown";
    // After the shutdown, the io service holds no stacks.
    EXPECT_TRUE(ioService->stacks.empty());
    ioStack.reset();
    harness.advanceMilliseconds(1);
}

} // namespace
} // namespace comm::io::stack
