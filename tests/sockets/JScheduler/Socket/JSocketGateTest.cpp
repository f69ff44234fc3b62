/*
 * Checks that a socket's read and write gates cap each transfer and are told how much moved.
 * BudgetGate allows up to its budget per call and adds each transfer to booked. GatedSocket only
 * makes the protected gate setters public. A real loopback connection carries the data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "sockets/JScheduler/ISocketGate.h"
#include "sockets/JScheduler/JSocket.h"
#include "tests/sockets/JScheduler/Socket/SocketTestSupport.h"

namespace sockets::jscheduler {
namespace {

using namespace sockettest;

// Lets at most `budget` bytes go per call and books what went.
class BudgetGate final : public ISocketGate
{
public:
    explicit BudgetGate(uint32 budget) : budget(budget) {}
    // canTransferNow decides whether the call may move anything; clamp then cuts the request down
    // to the budget.
    bool canTransferNow() override { return budget > 0; }
    void clamp(uint32 requested, uint32& allowed) override { allowed = std::min(requested, budget); }
    void account(uint32 transferred) override { booked += transferred; }

    uint32 budget;
    uint32 booked = 0;
};

// The using declarations make the protected setters public so the test can install gates.
class GatedSocket final : public JSocket
{
public:
    using JSocket::_setReadGate;
    using JSocket::_setWriteGate;
};

TEST(JSocketGateTest, GatesLimitEachTransferAndBookWhatWent)
{
    nettest::BoundSocket listener = nettest::bindLoopback(platform::net::kAfInet, platform::net::kSockStream);
    auto socket = std::make_shared<GatedSocket>();
    ASSERT_EQ(QvError::eNoError, socket->open(platform::net::kAfInet, true).getCode());
    socket->setOption(JSocket::eOptionIoTimeout, kPatienceMs);
    ASSERT_EQ(QvError::eNoError, socket->connect(toSocketAddress(listener.address), kPatienceMs).getCode());
    ASSERT_TRUE(nettest::waitFor(listener.handle.get(), true, false, false).readable);
    // The listener turns readable once the connection is pending, so accept finds it ready.
    platform::net::SocketHandle server = platform::net::acceptSocket(listener.handle.get());

    auto readGate = std::make_shared<BudgetGate>(2);
    auto writeGate = std::make_shared<BudgetGate>(3);
    socket->_setReadGate(readGate);
    socket->_setWriteGate(writeGate);

    uint32 count = 0;
    // The write gate allows 3 of the 6 bytes requested: 3 bytes are sent and booked.
    ASSERT_EQ(QvError::eNoError, socket->write(reinterpret_cast<const uint8*>("abcdef"), 6, count).getCode());
    EXPECT_EQ(3u, count);
    EXPECT_EQ(3u, writeGate->booked);

    sendText(server, "xyz");
    uint8 buffer[8];
    // The read gate allows 2 of 8: only xy is taken, and z stays queued on the socket.
    ASSERT_EQ(QvError::eNoError, socket->read(buffer, sizeof buffer, count).getCode());
    EXPECT_EQ("xy", textOf(buffer, count));
    EXPECT_EQ(2u, readGate->booked);

    // A gate that allows nothing now: a time-out, and the socket is not touched.
    readGate->budget = 0;
    EXPECT_EQ(QvError::eTimeout, socket->read(buffer, sizeof buffer, count).getCode());
    EXPECT_EQ(0u, count);
    readGate->budget = 8;
    // With the budget raised, the remaining z is read.
    ASSERT_EQ(QvError::eNoError, socket->read(buffer, sizeof buffer, count).getCode());
    EXPECT_EQ("z", textOf(buffer, count));
}

} // namespace
} // namespace sockets::jscheduler
