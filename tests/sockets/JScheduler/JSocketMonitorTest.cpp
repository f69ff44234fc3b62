/*
 * Tests the socket side of JScheduler: the limit on setSocketListener entries, freeing entries,
 * readiness from select delivered as ISocketEvent masks, read and write gates, confirmation of a
 * pending connect, and changes listeners make during the walk over ready sockets. HandleSocket
 * wraps loopback, socketpair or made-up descriptors. The fake clock's recorded sleeps tell whether
 * a turn slept or selected. Later tests cover a failed select that is logged, a descriptor reused
 * by a new socket mid-walk, and idle waits over sockets already closed.
 */
#include "sockets/JScheduler/JSocketMonitor.h"

#include <gtest/gtest.h>

#include <memory>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/net/WinSockErrors.h"
#include "sockets/JScheduler/JLoopWakeUp.h"
#include "sockets/JScheduler/JScheduler.h"
#include "tests/platform/net/LoopbackSockets.h"
#include "tests/support/sockets/SchedulerTestSupport.h"
#include "tests/support/QvTestLog.h"

namespace sockets::jscheduler {
namespace {

using test::FakeSchedulerClock;
using test::HandleSocket;
using test::SwitchGate;

// Notes every event it gets, and whether the socket still had a pending connect.
class RecordingListener final : public ISocketEvent
{
public:
    struct Event
    {
        // Used only to compare identity with the registered socket.
        JSocket* socket;
        uint32 readiness;
        // Taken at the moment of the call, so it shows the connect state the listener saw.
        bool connectPending;
    };

    void onSocketEvent(const std::shared_ptr<JSocket>& socket, uint32 readiness) override
    {
        events.push_back(Event{socket.get(), readiness, socket->isConnectPending()});
        // The hook lets a test change registrations from inside the monitor's walk.
        if (onEvent) onEvent();
    }

    std::vector<Event> events;
    std::function<void()> onEvent;
};

class JSocketMonitorTest : public ::testing::Test
{
protected:
    std::shared_ptr<FakeSchedulerClock> clock = std::make_shared<FakeSchedulerClock>();
    JScheduler scheduler{clock};
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
};

// No turn runs here, so the made-up descriptors 1000 to 1063 are never selected. Registering a
// 65th socket fails with eBusy, while changing the mask of socket 5 does not take a new entry.
// After mask 0 frees socket 10, extra fits and the count is back at 64.
TEST_F(JSocketMonitorTest, SixtyFourSocketsFitTheSixtyFifthIsRefusedAndAFreedEntryIsReused)
{
    std::vector<std::shared_ptr<HandleSocket>> sockets;
    for (int index = 0; index < 64; ++index) {
        sockets.push_back(std::make_shared<HandleSocket>(1000 + index));
        ASSERT_EQ(QvError::eNoError,
                  scheduler.setSocketListener(sockets.back(), ISocketEvent::kReadable, listener).getCode());
    }
    // Changing an entry takes no new one.
    EXPECT_EQ(QvError::eNoError, scheduler.setSocketListener(sockets[5], ISocketEvent::kWritable, listener).getCode());

    auto extra = std::make_shared<HandleSocket>(2000);
    const QvResult refused = scheduler.setSocketListener(extra, ISocketEvent::kReadable, listener);
    EXPECT_EQ(QvError::eBusy, refused.getCode());
    EXPECT_NE(std::u16string::npos, std::u16string(refused.getMessage()).find(u"No more sockets can be monitored"));

    EXPECT_EQ(QvError::eNoError, scheduler.setSocketListener(sockets[10], 0, listener).getCode());
    EXPECT_EQ(QvError::eNoError, scheduler.setSocketListener(extra, ISocketEvent::kReadable, listener).getCode());
    EXPECT_EQ(64u, scheduler.getSocketEntryCount());
}

TEST_F(JSocketMonitorTest, FreeingASocketThatIsNotMonitoredSucceeds)
{
    auto socket = std::make_shared<HandleSocket>(1000);
    // Freeing a socket that was never registered returns eNoError. A null listener, even with
    // kReadable, also frees, so no entry is made.
    EXPECT_EQ(QvError::eNoError, scheduler.setSocketListener(socket, 0, listener).getCode());
    EXPECT_EQ(QvError::eNoError, scheduler.setSocketListener(socket, ISocketEvent::kReadable, nullptr).getCode());
    EXPECT_EQ(0u, scheduler.getSocketEntryCount());
}

TEST_F(JSocketMonitorTest, FreedEntryDropsItsSocketAndListener)
{
    auto socket = std::make_shared<HandleSocket>(1000);
    std::weak_ptr<HandleSocket> watchedSocket = socket;
    std::weak_ptr<RecordingListener> watchedListener = listener;
    ASSERT_EQ(QvError::eNoError, scheduler.setSocketListener(socket, ISocketEvent::kReadable, listener).getCode());
    socket.reset();
    listener.reset();
    // With the test's references gone, only the entry keeps the socket alive.
    EXPECT_FALSE(watchedSocket.expired());

    // lock yields a temporary owner that ends with this statement, so the expiry checks below show
    // the entry let go of the socket and the listener alike.
    scheduler.setSocketListener(watchedSocket.lock(), 0, nullptr);
    EXPECT_TRUE(watchedSocket.expired());
    EXPECT_TRUE(watchedListener.expired());
}

TEST_F(JSocketMonitorTest, ReadinessIsReportedAsTheWinSockMask)
{
    auto pair = platform::net::nettest::connectLoopbackPair();
    auto client = std::make_shared<HandleSocket>(pair.client.get());
    ASSERT_EQ(QvError::eNoError, scheduler.setSocketListener(client, ISocketEvent::kReadable, listener).getCode());

    // Nothing to read: select answers 0 and nobody is told (no sleep either).
    scheduler.runOnce(0);
    EXPECT_TRUE(listener->events.empty());
    EXPECT_TRUE(clock->sleeps().empty());

    const char byte = 'x';
    ASSERT_EQ(1, platform::net::sendSocket(pair.server.get(), &byte, 1));
    // The byte is already waiting, so select returns at once despite the 10000 time-out.
    scheduler.runOnce(10000);
    ASSERT_EQ(1u, listener->events.size());
    EXPECT_EQ(client.get(), listener->events[0].socket);
    EXPECT_EQ(ISocketEvent::kReadable, listener->events[0].readiness);

    scheduler.setSocketListener(client, ISocketEvent::kReadable | ISocketEvent::kWritable | ISocketEvent::kError,
                                listener);
    scheduler.runOnce(10000);
    ASSERT_EQ(2u, listener->events.size());
    // The watch is widened to read, write and error. The connected socket is readable and writable
    // with no error, so the mask is kReadable|kWritable.
    EXPECT_EQ(ISocketEvent::kReadable | ISocketEvent::kWritable, listener->events[1].readiness);
}

TEST_F(JSocketMonitorTest, AClosedGateKeepsItsDirectionOutOfTheSelect)
{
    auto pair = platform::net::nettest::connectLoopbackPair();
    const char byte = 'x';
    ASSERT_EQ(1, platform::net::sendSocket(pair.server.get(), &byte, 1));
    auto client = std::make_shared<HandleSocket>(pair.client.get());
    auto gate = std::make_shared<SwitchGate>(false);
    client->_setReadGate(gate);
    ASSERT_EQ(QvError::eNoError, scheduler.setSocketListener(client, ISocketEvent::kReadable, listener).getCode());

    // Nothing else is watched: the turn sleeps instead of selecting.
    scheduler.runOnce(30);
    EXPECT_EQ(std::vector<uint32>{30}, clock->sleeps());
    EXPECT_TRUE(listener->events.empty());

    gate->setOpen(true);
    scheduler.runOnce(10000);
    // No new sleep: with the gate open, select finds the byte that was already waiting.
    EXPECT_EQ(std::vector<uint32>{30}, clock->sleeps());
    ASSERT_EQ(1u, listener->events.size());
    EXPECT_EQ(ISocketEvent::kReadable, listener->events[0].readiness);
}

TEST_F(JSocketMonitorTest, WriteGateAppliesToTheWriteSetOnly)
{
    auto pair = platform::net::nettest::connectLoopbackPair();
    auto client = std::make_shared<HandleSocket>(pair.client.get());
    client->_setWriteGate(std::make_shared<SwitchGate>(false));
    // Only the write direction is gated; kError still puts the socket in the error set.
    scheduler.setSocketListener(client, ISocketEvent::kWritable | ISocketEvent::kError, listener);

    // The error set is still watched, so the turn selects (and finds nothing).
    scheduler.runOnce(0);
    EXPECT_TRUE(clock->sleeps().empty());
    EXPECT_TRUE(listener->events.empty());
}

TEST_F(JSocketMonitorTest, PendingConnectIsConfirmedBeforeTheListenerHears)
{
    auto pair = platform::net::nettest::connectLoopbackPair();
    auto client = std::make_shared<HandleSocket>(pair.client.get());
    client->_setConnectPending(true);
    scheduler.setSocketListener(client, ISocketEvent::kWritable | ISocketEvent::kError, listener);

    // The fresh loopback socket is writable. The connect flag is cleared before the listener runs,
    // so the listener sees false, and the event reports kWritable alone.
    scheduler.runOnce(10000);
    ASSERT_EQ(1u, listener->events.size());
    EXPECT_EQ(ISocketEvent::kWritable, listener->events[0].readiness);
    EXPECT_FALSE(listener->events[0].connectPending);
    EXPECT_FALSE(client->isConnectPending());
}

TEST_F(JSocketMonitorTest, ListenerMayFreeAnotherEntryDuringTheWalk)
{
    auto first = platform::net::nettest::connectLoopbackPair();
    auto second = platform::net::nettest::connectLoopbackPair();
    auto firstSocket = std::make_shared<HandleSocket>(first.client.get());
    auto secondSocket = std::make_shared<HandleSocket>(second.client.get());
    auto secondListener = std::make_shared<RecordingListener>();
    // The first socket was registered first, so the walk reaches it first; its listener then frees
    // the second entry before the walk gets there.
    listener->onEvent = [&] { scheduler.setSocketListener(secondSocket, 0, nullptr); };
    scheduler.setSocketListener(firstSocket, ISocketEvent::kWritable, listener);
    scheduler.setSocketListener(secondSocket, ISocketEvent::kWritable, secondListener);

    scheduler.runOnce(10000);
    EXPECT_EQ(1u, listener->events.size());
    EXPECT_TRUE(secondListener->events.empty());
}

// A listener closes a ready socket and opens another on the same descriptor: the
// readiness that select found belongs to the closed socket, not to the new one.
TEST_F(JSocketMonitorTest, ReadinessOfAClosedSocketDoesNotReachItsDescriptorsNextOwner)
{
    auto first = platform::net::nettest::connectLoopbackPair();
    auto second = platform::net::nettest::connectLoopbackPair();
    const char byte = 'x';
    ASSERT_EQ(1, platform::net::sendSocket(second.server.get(), &byte, 1));
    auto firstSocket = std::make_shared<HandleSocket>(first.client.get());
    auto secondSocket = std::make_shared<HandleSocket>(second.client.get());
    const platform::net::Socket reusedHandle = second.client.get();
    auto secondListener = std::make_shared<RecordingListener>();
    auto successorListener = std::make_shared<RecordingListener>();
    std::shared_ptr<HandleSocket> successor;
    platform::net::SocketHandle successorHandle;
    // The successor guard makes the swap happen once. The second socket's entry is freed, its
    // handle dropped, and a datagram socket created; dup2 forces that socket onto the old
    // descriptor number when the system chose another.
    listener->onEvent = [&] {
        if (successor) return;
        scheduler.setSocketListener(secondSocket, 0, nullptr);
        second.client = platform::net::SocketHandle();
        successorHandle = platform::net::createSocket(platform::net::kAfInet, platform::net::kSockDgram);
        if (successorHandle.get() != reusedHandle) {
            ASSERT_EQ(reusedHandle, ::dup2(successorHandle.get(), reusedHandle));
            successorHandle = platform::net::SocketHandle(reusedHandle);
        }
        successor = std::make_shared<HandleSocket>(successorHandle.get());
        scheduler.setSocketListener(successor, ISocketEvent::kReadable, successorListener);
    };
    scheduler.setSocketListener(firstSocket, ISocketEvent::kWritable, listener);
    scheduler.setSocketListener(secondSocket, ISocketEvent::kReadable, secondListener);

    // select marked the old descriptor readable, yet neither the freed socket's listener nor the
    // new socket's listener hears that readiness.
    scheduler.runOnce(10000);
    ASSERT_TRUE(successor);
    EXPECT_EQ(reusedHandle, successor->getSocketHandle());
    EXPECT_TRUE(secondListener->events.empty());
    EXPECT_TRUE(successorListener->events.empty());

    // From the next select on, the new socket is heard as any other.
    scheduler.setSocketListener(firstSocket, 0, nullptr);
    scheduler.setSocketListener(successor, ISocketEvent::kWritable, successorListener);
    scheduler.runOnce(10000);
    ASSERT_EQ(1u, successorListener->events.size());
    EXPECT_EQ(successor.get(), successorListener->events[0].socket);
}

TEST_F(JSocketMonitorTest, FailedSelectIsLoggedSleepsOutTheTurnAndTheOtherPhasesStillRun)
{
    QvTestLog log;
    // An invalid descriptor makes select fail. The log must hold the error text once, with level 2
    // on its first record.
    auto broken = std::make_shared<HandleSocket>(platform::net::kInvalidSocket);
    scheduler.setSocketListener(broken, ISocketEvent::kReadable, listener);
    auto posted = std::make_shared<test::LambdaSchedulerTask>();
    scheduler.postTask(posted);

    scheduler.runOnce(30);

    EXPECT_EQ(1u, log.count(u"Socket select error: 10038"));
    ASSERT_FALSE(log.records().empty());
    EXPECT_EQ(2, log.records().front().level);
    // The injected tick clock stood still during select: the whole time-out is left.
    EXPECT_EQ(std::vector<uint32>{30}, clock->sleeps());
    EXPECT_EQ(1, posted->runs());
    EXPECT_TRUE(listener->events.empty());
}

// Closes its socket when the monitor consults it: after the monitor has read
// the socket's handle and before its select, as a close on another thread may.
class ClosingGate final : public ISocketGate
{
public:
    explicit ClosingGate(JSocket& socket) : _socket(socket) {}
    // Closes the socket and then lets the direction through, so the close happens after the
    // monitor has read the handle.
    bool canTransferNow() override
    {
        _socket.close();
        return true;
    }
    // Permits the full amount asked for; account ignores what was moved.
    void clamp(uint32 requested, uint32& allowed) override { allowed = requested; }
    void account(uint32) override {}

private:
    JSocket& _socket;
};

TEST_F(JSocketMonitorTest, AnIdleWaitOverASocketClosedByItsOwnerEndsOnItsWakeUpInsteadOfSleepingOutTheTimeOut)
{
    // In one case the socket is closed before registration; in the other it is closed by
    // ClosingGate during the wait's setup. The loop's wake handle is woken first in both.
    for (const bool closedDuringTheWait : {false, true}) {
        SCOPED_TRACE(closedDuringTheWait ? "closed between reading its handle and the select" : "closed before the wait");
        int pair[2] = {-1, -1};
        ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair));
        auto socket = std::make_shared<HandleSocket>(pair[0]);
        if (closedDuringTheWait)
            socket->_setReadGate(std::make_shared<ClosingGate>(*socket));
        else
            socket->close();
        ASSERT_EQ(QvError::eNoError, scheduler.setSocketListener(socket, ISocketEvent::kReadable, listener).getCode());
        JLoopWakeUp wakeUp;
        wakeUp.wake();

        // A wait may end early without having seen the wake-up, which then
        // stays readable for the next one; none sleeps out its time-out.
        bool woken = false;
        // Each wait must return true. The loop stops once woken, and at most two waits are allowed
        // for the wake-up to be seen.
        for (int wait = 0; wait < 2 && !woken; ++wait) EXPECT_TRUE(scheduler.waitIdle(60000, wakeUp.getHandle(), woken));
        EXPECT_TRUE(woken);
        // No sleep and no listener event: the wait returned without sleeping out its 60000 ms.
        EXPECT_TRUE(clock->sleeps().empty());
        EXPECT_TRUE(listener->events.empty());

        // pair[0] was closed through socket->close, so only pair[1] is closed here.
        scheduler.setSocketListener(socket, 0, nullptr);
        ::close(pair[1]);
    }
}

} // namespace
} // namespace sockets::jscheduler
