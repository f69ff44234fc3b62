// The neighbour over a recording peer controller, on a session fixture whose
// quanta go to a fake poster; the platform clock is moved by the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "comm/session/rpc/EPNeighbor.h"
#include "runtime/Shared/NewCrypto/QvRng.h"
#include "tests/comm/schedule/task/ScheduleTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/comm/EndpointSessionFixture.h"

namespace comm::session::rpc {
namespace {

// One second in the test clock's units; the clock starts at 1000 seconds and advanceSeconds moves
// it in multiples of this.
constexpr int64 kSecond = 1000 * 1000;

// Peer controller that records every connect request and answers with settable codes. Its
// connection id is fixed at 21, which is why the neighbour turns away answers for id 22.
class RecordingController final : public IPeerController
{
public:
    IEPSessionCore* getCore() const override { return nullptr; }
    int32 getConnectionId() const override { return 21; }
    bool isConnected() const override { return joined; }
    // Connecting means a connect was accepted but completeConnect has not yet succeeded.
    bool isConnecting() const override { return building && !joined; }
    bool canConnect() const override { return !building; }
    int32 connect(const ConnectProperties& properties) override
    {
        requests.push_back(properties);
        // Only an accepted connect marks the transport as being built, so a refused connect leaves
        // canConnect true.
        if (connectAnswer == 2000) building = true;
        return connectAnswer;
    }
    int32 completeConnect() override
    {
        ++completions;
        // joined follows the last completeConnect answer; a failing answer leaves the controller
        // not connected.
        joined = completeAnswer == 2000;
        return completeAnswer;
    }
    void disconnect() override
    {
        ++disconnects;
        // Clears both flags, so a later connect is allowed again.
        building = joined = false;
    }
    int32 buildTransport(const ConnectProperties&, std::shared_ptr<comm::io::stack::IoStack>&,
                         std::shared_ptr<comm::transport::rpc::RpcTransportStack>&) override
    {
        return 2018;
    }

    std::vector<ConnectProperties> requests;
    int32 connectAnswer = 2000;
    int32 completeAnswer = 2000;
    int completions = 0;
    int disconnects = 0;
    bool building = false;
    bool joined = false;
};

// Accepts every quantum without running it, so the neighbour's quanta run only when a test calls
// runQuantum.
class NullPoster final : public schedule::IQuantumPoster
{
public:
    int32 post(const std::shared_ptr<comm::schedule::task::ITimedTask>&) override { return 2000; }
};

config::ServerAddresses gatewayAddresses()
{
    config::ServerAddresses addresses;
    addresses.addresses = {QvString(u"gw.test")};
    addresses.names = {QvString(u"gw.test")};
    addresses.ips = {QvString(u"127.0.57.1")};
    addresses.ports = {443};
    return addresses;
}

ConnectResponse answer(int32 method, int32 result, const char* name, const std::string& ticket)
{
    ConnectResponse response;
    response.method = method;
    response.resultCode = result;
    response.ticketName = QvString(name);
    if (!ticket.empty()) response.ticket.write(ticket.data(), static_cast<uint32>(ticket.size()), 0);
    return response;
}

std::string bytesOf(const QvMemStore& store)
{
    return std::string(reinterpret_cast<const char*>(store.getData()), store.getSize());
}

class EPNeighborTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The fixture makes session 3, which shows up as sessionId 3 in requests and in the log
        // component.
        ASSERT_EQ(qvtest::EndpointSessionFixture::create(3, {}, session, std::make_shared<NullPoster>()), 2000);
        properties.addresses = gatewayAddresses();
        auto owned = std::make_unique<RecordingController>();
        // The raw pointer is taken before ownership moves into the neighbour. It stays valid only
        // while that neighbour lives, and each SetUp call replaces both.
        controller = owned.get();
        neighbor = std::make_unique<EPNeighbor>(1, properties, session.get(), std::move(owned));
        ASSERT_EQ(neighbor->init(), 2000);
    }
    void advanceSeconds(int64 seconds) { clock.set(clock.now() + seconds * kSecond); }
    // Fails the join in progress as a closed connection would.
    void failJoin() { ASSERT_EQ(neighbor->handleConnect(21, answer(1, QvError::eUnexpected, "", "")), 2020); }

    // SetUp does not reset this clock, so time keeps moving forward when a test calls SetUp again.
    qvtest::ScheduleTestClock clock{1000 * kSecond};
    std::shared_ptr<qvtest::EndpointSessionFixture> session;
    ConnectProperties properties;
    RecordingController* controller = nullptr;
    std::unique_ptr<EPNeighbor> neighbor;
};

TEST_F(EPNeighborTest, AJoinKeepsTicketAndName)
{
    qvtest::LogCapture log;
    // A new neighbour already holds a 16-byte ticket before any join.
    EXPECT_EQ(neighbor->getTicket().getSize(), 16u) << "a random first ticket";
    ASSERT_EQ(neighbor->connect(), 2000);
    // The log line names the first IP, host name and port from gatewayAddresses.
    EXPECT_EQ(log.count(1, u"_connect: connecting to the remote host [127.0.57.1(gw.test):443]"), 1u);
    for (const auto& record : log.snapshot()) {
        if (record.message.starts_with(u"_connect: ")) {
            EXPECT_EQ(record.component, u"Session 3 rpc::EPNeighbor[1]::");
        }
    }
    ASSERT_EQ(controller->requests.size(), 1u);
    const ConnectProperties& request = controller->requests.front();
    EXPECT_EQ(request.method, 1);
    EXPECT_EQ(request.protocolVersion, 14);
    // neighborId comes from the id given to the EPNeighbor constructor; joinFlags is expected to
    // be 5.
    EXPECT_EQ(request.neighborId, 1u);
    EXPECT_EQ(request.joinFlags, 5u);
    EXPECT_EQ(request.secure, 1);
    EXPECT_EQ(request.sessionId, 3);
    EXPECT_EQ(bytesOf(request.ticket), bytesOf(neighbor->getTicket()));
    EXPECT_EQ(neighbor->getConnectivity(), kConnecting);
    // While a join is under way a second connect returns 2021 and sends nothing.
    EXPECT_EQ(neighbor->connect(), 2021) << "one connect at a time";

    // An answer for connection 22 is refused with 2022 because the controller's id is 21.
    EXPECT_EQ(neighbor->handleConnect(22, answer(1, 2000, "t1", "12345678")), 2022);
    EXPECT_EQ(neighbor->getConnectivity(), kConnecting) << "another connection changes nothing";
    ASSERT_EQ(neighbor->handleConnect(21, answer(1, 2000, "t1", "12345678")), 2000);
    EXPECT_EQ(log.count(1, u"handleConnect: successfully connected to the remote host"), 1u);
    EXPECT_EQ(neighbor->getConnectivity(), kConnected);
    EXPECT_EQ(neighbor->getStatus(0), kStatusConnected);
    // A successful answer replaces the random ticket and sets the ticket name.
    EXPECT_EQ(bytesOf(neighbor->getTicket()), "12345678");
    EXPECT_TRUE(neighbor->getTicketName() == u"t1");
    EXPECT_EQ(controller->completions, 1);
}

TEST_F(EPNeighborTest, FailedJoinsBackOffAndRejoinWithTheTicket)
{
    ASSERT_EQ(neighbor->connect(), 2000);
    ASSERT_EQ(neighbor->handleConnect(21, answer(1, 2000, "t1", "12345678")), 2000);
    ASSERT_EQ(neighbor->handleDisconnect(21), 2000);

    // After each failed attempt the delay doubles, starting at 2 s, and stops at 30 s.
    const int32 waits[] = {2, 4, 8, 16, 30, 30};
    for (const int32 wait : waits) {
        EXPECT_EQ(neighbor->getConnectivity(), kFailed);
        EXPECT_EQ(neighbor->getReconnectDelay(), wait);
        const std::size_t attempts = controller->requests.size();
        // One second short of the delay nothing is sent; the rejoin goes out exactly when the
        // delay has passed.
        advanceSeconds(wait - 1);
        neighbor->runQuantum();
        EXPECT_EQ(controller->requests.size(), attempts) << "not before " << wait << " s";
        advanceSeconds(1);
        ASSERT_EQ(neighbor->runQuantum(), 2000);
        ASSERT_EQ(controller->requests.size(), attempts + 1) << "after " << wait << " s";
        const ConnectProperties& rejoin = controller->requests.back();
        // Every retry is a method-2 rejoin carrying the ticket and name from the last successful
        // join.
        EXPECT_EQ(rejoin.method, 2);
        EXPECT_EQ(bytesOf(rejoin.ticket), "12345678");
        EXPECT_TRUE(rejoin.ticketName == u"t1");
        // Failing each rejoin moves the delay on to its next value.
        failJoin();
    }
    // The delay is still 30 after the sixth failure, so 30 seconds bring the next rejoin.
    advanceSeconds(30);
    ASSERT_EQ(neighbor->runQuantum(), 2000);
    ASSERT_EQ(neighbor->handleConnect(21, answer(2, 2000, "t2", "")), 2000);
    // Success sets the delay to 0, and the next disconnect starts it again at 2.
    EXPECT_EQ(neighbor->getReconnectDelay(), 0);
    EXPECT_EQ(bytesOf(neighbor->getTicket()), "12345678") << "a method-2 answer keeps the ticket";
    EXPECT_TRUE(neighbor->getTicketName() == u"t2");
    ASSERT_EQ(neighbor->handleDisconnect(21), 2000);
    EXPECT_EQ(neighbor->getReconnectDelay(), 2) << "a success resets the delay";
}

TEST_F(EPNeighborTest, ASecurityRefusalIsFinal)
{
    for (const int32 refusal : {9000, 9001}) {
        // Calling SetUp again gives each refusal code a fresh session, controller and neighbour,
        // while the clock carries over.
        SetUp();
        qvtest::LogCapture log;
        ASSERT_EQ(neighbor->connect(), 2000);
        // handleConnect returns the refusal code itself.
        EXPECT_EQ(neighbor->handleConnect(21, answer(1, refusal, "", "")), refusal);
        EXPECT_EQ(neighbor->getConnectivity(), kRefused);
        EXPECT_EQ(neighbor->getLastFailure(), refusal);
        EXPECT_EQ(neighbor->getStatus(0), kStatusRefused);
        EXPECT_EQ(log.countStartingWith(
                      3, u"handleConnect: failed to complete connect, current connectivity=4 and status=3"),
                  1u);
        // Even 60 seconds later no quantum retries, connect is refused with 2021, and disconnect
        // leaves the state at kRefused.
        advanceSeconds(60);
        EXPECT_EQ(neighbor->runQuantum(), 2000);
        EXPECT_EQ(controller->requests.size(), 1u);
        EXPECT_EQ(neighbor->connect(), 2021);
        neighbor->disconnect();
        EXPECT_EQ(neighbor->getConnectivity(), kRefused);
    }
}

TEST_F(EPNeighborTest, AFailureToStartOrToWireDisconnects)
{
    // A connect the controller refuses returns its code and leaves the neighbour disconnected, so
    // the next connect can go ahead.
    controller->connectAnswer = 2010;
    EXPECT_EQ(neighbor->connect(), 2010);
    EXPECT_EQ(neighbor->getConnectivity(), kDisconnected);
    controller->connectAnswer = 2000;
    ASSERT_EQ(neighbor->connect(), 2000);
    // If completeConnect fails after a good answer, the neighbour is kFailed with that code as its
    // last failure. No join is then in progress, so a further answer gets 2021.
    controller->completeAnswer = 2008;
    EXPECT_EQ(neighbor->handleConnect(21, answer(1, 2000, "t1", "1")), 2008);
    EXPECT_EQ(neighbor->getConnectivity(), kFailed);
    EXPECT_EQ(neighbor->getLastFailure(), 2008);
    EXPECT_EQ(neighbor->handleConnect(21, answer(1, 2000, "t1", "1")), 2021) << "no join in progress";
}

TEST_F(EPNeighborTest, AnIdleConnectionClosesUnlessInUse)
{
    // The timeout is in seconds, as the close at exactly 60 s below shows.
    neighbor->setIdleTimeout(60);
    ASSERT_EQ(neighbor->connect(), 2000);
    ASSERT_EQ(neighbor->handleConnect(21, answer(1, 2000, "t1", "1")), 2000);
    // Marking the neighbour in use keeps it open past the timeout and disarms the timer.
    neighbor->setInUse();
    advanceSeconds(61);
    neighbor->runQuantum();
    EXPECT_EQ(neighbor->getConnectivity(), kConnected) << "in use: stays open";
    EXPECT_FALSE(neighbor->isIdleArmed());

    neighbor->clearInUse();
    EXPECT_EQ(neighbor->getIdleRemaining(), 60) << "clearing the mark re-arms the timer";
    advanceSeconds(59);
    neighbor->runQuantum();
    EXPECT_EQ(neighbor->getConnectivity(), kConnected);
    advanceSeconds(1);
    // The timer has expired at 60 s, but the connection closes only when the next quantum runs.
    EXPECT_TRUE(neighbor->isIdleExpired());
    neighbor->runQuantum();
    EXPECT_EQ(neighbor->getConnectivity(), kDisconnected);
    EXPECT_EQ(neighbor->getStatus(0), kStatusIdleClosed);
    // The close goes through the controller exactly once, and nothing reconnects afterwards until
    // connect is called.
    EXPECT_EQ(controller->disconnects, 1);
    advanceSeconds(120);
    neighbor->runQuantum();
    EXPECT_EQ(controller->requests.size(), 1u) << "no reconnect until asked";
}

// getStatus(0) gives the current status; getStatus(1) gives the last status that has held for at
// least 5 s.
TEST_F(EPNeighborTest, StatusHoldTimes)
{
    // Connected at once, then closed because idle: a flag asks for the status
    // that held long enough.
    ASSERT_EQ(neighbor->connect(), 2000);
    // Waiting 16 s before the answer lets the earlier status hold long enough that getStatus(1)
    // still reports it right after the join.
    advanceSeconds(16);
    ASSERT_EQ(neighbor->handleConnect(21, answer(1, 2000, "t1", "1")), 2000);
    EXPECT_EQ(neighbor->getStatus(0), kStatusConnected);
    EXPECT_EQ(neighbor->getStatus(1), kStatusDisconnected) << "connected for less than 5 s";
    advanceSeconds(5);
    EXPECT_EQ(neighbor->getStatus(1), kStatusConnected);
    // After closeIdle, getStatus(1) keeps reporting connected until idle-closed has held for 5 s.
    neighbor->closeIdle();
    EXPECT_EQ(neighbor->getStatus(0), kStatusIdleClosed);
    EXPECT_EQ(neighbor->getStatus(1), kStatusConnected);
    advanceSeconds(5);
    EXPECT_EQ(neighbor->getStatus(1), kStatusIdleClosed);
}

TEST_F(EPNeighborTest, InitRefusals)
{
    // Ports without any address leave no host, so init returns 2021.
    ConnectProperties noHost;
    noHost.addresses.ports = {443};
    EXPECT_EQ(EPNeighbor(2, noHost, session.get(), std::make_unique<RecordingController>()).init(), 2021);
    // A null controller makes init return 2022.
    EXPECT_EQ(EPNeighbor(2, properties, session.get(), nullptr).init(), 2022);
    // A seed check that reports 0 makes init fail with eNotReady. The check in place before is
    // restored afterwards, because EXPECT_EQ does not return early.
    const QvRng::SeedStatusCheck previous = QvRng::setSeedStatusCheck([] { return 0; });
    EXPECT_EQ(EPNeighbor(2, properties, session.get(), std::make_unique<RecordingController>()).init(),
              QvError::eNotReady);
    QvRng::setSeedStatusCheck(previous);
}

} // namespace
} // namespace comm::session::rpc
