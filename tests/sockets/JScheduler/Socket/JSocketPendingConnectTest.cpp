/*
 * Checks that a connect that gave up waiting stays pending, and that JScheduler later confirms it
 * when it reports the socket writable. makeSilentListener builds a listener whose backlog is
 * already full, so a new handshake cannot complete until the test accepts the queued connection.
 * ReadinessJournal records each scheduler event together with the socket's pending flag at that
 * moment. This shows that the flag is cleared before the handler runs and that the I/O monitor
 * hears "connected".
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "sockets/JScheduler/ISocketEvent.h"
#include "sockets/JScheduler/JScheduler.h"
#include "sockets/JScheduler/JSocket.h"
#include "tests/sockets/JScheduler/Socket/SocketTestSupport.h"
#include "tests/support/WideText.h"

namespace sockets::jscheduler {
namespace {

using namespace sockettest;
namespace net = platform::net;

// Records every readiness report and whether the socket still called itself pending while the
// report was delivered.
class ReadinessJournal final : public ISocketEvent
{
public:
    void onSocketEvent(const std::shared_ptr<JSocket>& socket, uint32 readiness) override
    {
        events.push_back(readiness);
        pendingWhenReported.push_back(socket->isConnectPending());
    }

    std::vector<uint32> events;
    std::vector<bool> pendingWhenReported;
};

// A listener that takes no new connection: backlog 0 and its queue already holds one.
struct SilentListener
{
    nettest::BoundSocket listener;
    net::SocketHandle queued;
};

SilentListener makeSilentListener()
{
    // Listening with backlog 0 and one queued connection means the listener takes no second
    // connection until one is accepted.
    SilentListener silent{nettest::bindLoopback(net::kAfInet, net::kSockStream, false), {}};
    EXPECT_EQ(0, net::listenSocket(silent.listener.handle.get(), 0));
    silent.queued = net::createSocket(net::kAfInet, net::kSockStream);
    // The queued connect may finish at once. Otherwise it must be would-block and later writable,
    // which shows it sits in the listener's queue.
    if (net::connectSocket(silent.queued.get(), silent.listener.address) != 0) {
        EXPECT_EQ(net::kWsaEWouldBlock, net::wsaGetLastError());
        EXPECT_TRUE(nettest::waitFor(silent.queued.get(), false, true, true).writable);
    }
    return silent;
}

TEST(JSocketPendingConnectTest, ATimedOutConnectIsConfirmedWhenTheSchedulerSeesItWritable)
{
    SilentListener silent = makeSilentListener();
    auto socket = openSocket();
    auto monitor = std::make_shared<JournalMonitor>();
    socket->setIoMonitor(monitor);

    // Since the queue is full, the handshake cannot finish within the -1 time-out, so connect
    // answers eTimeout and leaves the connect pending.
    const QvResult result = socket->connect(toSocketAddress(silent.listener.address), -1);
    ASSERT_EQ(QvError::eTimeout, result.getCode()) << qvtest::message(result);
    EXPECT_NE(std::string::npos, qvtest::message(result).find("connect timed out"));
    EXPECT_TRUE(socket->isConnectPending());

    JScheduler scheduler;
    auto journal = std::make_shared<ReadinessJournal>();
    // The journal is the handler, and only writable and error readiness are asked for, which is
    // what a finishing connect produces.
    ASSERT_EQ(QvError::eNoError,
              socket->monitor(scheduler, ISocketEvent::kWritable | ISocketEvent::kError, journal).getCode());

    // Taking the queued connection makes room: the next try of the handshake gets in.
    net::SocketHandle accepted = net::acceptSocket(silent.listener.handle.get());
    ASSERT_TRUE(accepted.isValid());
    // Polls at most 100 turns of up to 100 ms each and stops at the first reported event.
    for (int turn = 0; turn < 100 && journal->events.empty(); ++turn) scheduler.runOnce(100);

    ASSERT_FALSE(journal->events.empty());
    EXPECT_NE(0u, journal->events[0] & ISocketEvent::kWritable);
    // The scheduler has already confirmed the connect when the handler sees the socket, so the
    // handler finds it no longer pending.
    EXPECT_FALSE(journal->pendingWhenReported[0]);
    EXPECT_FALSE(socket->isConnectPending());
    ASSERT_FALSE(monitor->journal.empty());
    // The confirmation also reaches the I/O monitor, and it is the last monitor call.
    EXPECT_EQ("connected", monitor->journal.back());

    // A mask of 0 with no handler ends the monitoring, and this is expected to succeed.
    EXPECT_EQ(QvError::eNoError, socket->monitor(scheduler, 0, nullptr).getCode());
}

} // namespace
} // namespace sockets::jscheduler
