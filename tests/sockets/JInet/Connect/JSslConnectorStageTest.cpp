/*
 * Tests the TLS connector stage over loopback against three kinds of peer: GatewayPeer gateways, a
 * scripted TLS server on its own thread, and in-memory handshakes that drive the SSL socket filter
 * directly. Each loopback test builds a TLS stage with tlsStageFor and chains it in a
 * LoopbackStagePlan with recorder, ping or plain-read stages that run after it on the same socket.
 * Outcomes are awaited from the plan, and state that the loop thread writes is only inspected
 * through runOnLoop. The fixture points the machine and user certificate store variables at empty
 * temporary folders before the plan is built.
 */
#include "sockets/JInet/Connect/JSslConnectorStage.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "sockets/JInet/Assembly/JSslConnectorFactory.h"
#include "sockets/JInet/Connect/JOrloPingStage.h"
#include "sockets/JInet/Connect/JSocketFilterSSL.h"
#include "sockets/JScheduler/JSocket.h"
#include "sockets/JScheduler/JSocketFilter.h"
#include "sockets/LinkSec/IConnection.h"
#include "sockets/LinkSec/Stream/OpenSSL/CBareConnMgr.h"
#include "sockets/ServerDomainSuffix.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/LoopbackEndpoint.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/GatewayTlsPki.h"
#include "tests/support/sockets/LoopbackStagePlan.h"

namespace sockets::jinet {
namespace {

using jscheduler::IScheduler;
using jscheduler::JSocket;
using jscheduler::test::LoopbackStagePlan;
using linksec::IConnection;
using linksec::stream::openssl::CBareConnMgr;

// Every helper below takes its roots, identities and gateway setups through this accessor, so the
// client's trust and the servers' certificates come from the same test PKI.
const qvtest::GatewayTlsPki& tlsPki()
{
    return qvtest::GatewayTlsPki::get();
}

std::shared_ptr<CBareConnMgr> tlsClientManager()
{
    return tlsPki().trustingClientManager();
}

std::shared_ptr<IConnection> tlsServerConnection()
{
    std::shared_ptr<CBareConnMgr> manager;
    // A failed creation is only an expectation failure with the result's message, so the test goes
    // on and fails later with a clearer symptom.
    const QvResult made =
        CBareConnMgr::createServerManager("", tlsPki().root.pem(), tlsPki().serverIdentity(), false, 0, manager);
    EXPECT_TRUE(made.succeeded()) << qvtest::message(made);
    std::shared_ptr<IConnection> connection;
    // Each call makes a separate server connection, so every TlsScriptServer and HandshakenTlsPair
    // handshakes with its own state.
    EXPECT_TRUE(manager->createConnection(QvMemStore(16), QvString(), connection).succeeded());
    return connection;
}

// A TLS stage from the service factory, for a server expected to be named hostName.
std::shared_ptr<JConnectorStageBase> tlsStageFor(const char16_t* hostName)
{
    JSslConnectorFactory factory(tlsClientManager());
    QvMemStore serverId(16);
    // The id is given a size of 16 bytes; none of these tests checks its content.
    serverId.resize(16);
    std::shared_ptr<JConnectorStageBase> stage;
    // An empty hostName is passed on as an empty QvString; the domain suffix test relies on that
    // to make the stage match against the default suffixes.
    const QvResult made = factory.createConnector(serverId, QvString(hostName), stage);
    EXPECT_TRUE(made.succeeded()) << qvtest::message(made);
    return stage;
}

// Records the size of every read that passes below the filters above it.
class ReadSizeRecorder final : public jscheduler::JSocketFilter
{
public:
    // Forwards to the next filter through the base class and records the count only on success, so
    // timeouts and failures add no entry.
    QvResult read(uint8* buffer, uint32 length, uint32& count) override
    {
        const QvResult result = JSocketFilter::read(buffer, length, count);
        if (result.succeeded()) sizes.push_back(count);
        return result;
    }
    std::vector<uint32> sizes;
};

// Puts the recorder on the socket and completes.
class InsertRecorderStage final : public JConnectorStageBase
{
public:
    InsertRecorderStage() : JConnectorStageBase(JStageKind::eDirectTcp) {}
    // Created with the stage, so the test can read its sizes after the plan has run.
    std::shared_ptr<ReadSizeRecorder> recorder = std::make_shared<ReadSizeRecorder>();

protected:
    void onSocketReady() override
    {
        // Inserted before the TLS stage in the plan runs, so the TLS filter added later sits above
        // it and every size recorded is a read of raw TLS bytes.
        getSocket()->insertFilter(recorder);
        reportComplete();
    }
};

// Reads plain bytes until the stream ends or `wanted` bytes came; keeps them and the
// result that ended the reading.
class PlainReadStage final : public JConnectorStageBase, public jscheduler::ISocketEvent
{
public:
    explicit PlainReadStage(std::size_t wanted) : JConnectorStageBase(JStageKind::eGatewayPing), _wanted(wanted) {}

    // Each readable event drains whatever is available now.
    void onSocketEvent(const std::shared_ptr<JSocket>&, uint32) override { _readAll(); }

    std::string received;
    int32 endCode = 0;

protected:
    void onSocketReady() override
    {
        // The stage registers itself as the event handler, so the scheduler holds a shared
        // reference to it while monitoring.
        auto self = std::static_pointer_cast<PlainReadStage>(shared_from_this());
        getSocket()->monitor(*getScheduler(), jscheduler::ISocketEvent::kReadable, self);
        // Reads once right away: the TLS stage may already hold plaintext that arrived with its
        // last handshake read, and no new readable event would announce those bytes.
        _readAll();
    }

private:
    void _readAll()
    {
        for (;;) {
            // A 7-byte buffer splits every message into several reads; "last words" comes as 7 and
            // then 3 bytes.
            uint8 buffer[7];
            uint32 count = 0;
            const QvResult read = getSocket()->read(buffer, sizeof buffer, count);
            // A timeout means nothing is available yet; reading resumes on the next readable
            // event.
            if (read.getCode() == QvError::eTimeout) return;
            received.append(reinterpret_cast<const char*>(buffer), count);
            // Ends on any failure, including the end of the stream, or once at least `wanted`
            // bytes are kept; bytes from a failing read are appended first.
            if (read.failed() || received.size() >= _wanted) {
                endCode = read.getCode();
                // The end of the stream counts as completion, so a test that asks for more bytes
                // than the peer sends still completes once the peer closes; any other failure is
                // reported unchanged.
                read.getCode() == QvError::eEnd || read.succeeded() ? reportComplete() : reportFailure(read);
                return;
            }
        }
    }
    std::size_t _wanted;
};

// A TLS server of our own TLS layer on loopback for one connection: it sends its last
// handshake flight and the given data records in one write, then optionally closes the
// TLS session and the connection.
class TlsScriptServer
{
public:
    // Port 0 lets the system pick a free port, which boundPort reads back for the client.
    TlsScriptServer(std::string dataAfterHandshake, bool closeAfterData)
        : _listener(qvtest::listenOn("127.0.0.1", 0, false)),
          _port(qvtest::boundPort(_listener)),
          _data(std::move(dataAfterHandshake)),
          _closeAfterData(closeAfterData),
          _connection(tlsServerConnection())
    {
        // Started in the body, after every member is initialized, because _serve uses all of them.
        _thread = std::thread([this] { _serve(); });
    }
    ~TlsScriptServer()
    {
        // Joining waits until _serve ends: either the client closes or a 10 s poll times out.
        _thread.join();
        ::close(_listener);
    }

    uint16 port() const { return _port; }
    bool handshakeDone() const { return _handshakeDone; }

private:
    static bool readable(int descriptor)
    {
        pollfd entry{descriptor, POLLIN, 0};
        // Waits at most 10 s; a timeout or a poll error both count as not readable.
        return ::poll(&entry, 1, 10000) == 1;
    }
    static void sendAll(int descriptor, const QvMemStore& bytes)
    {
        uint32 sent = 0;
        while (sent < bytes.getSize()) {
            // MSG_NOSIGNAL turns a send to a closed client into an error return instead of
            // SIGPIPE.
            const ssize_t now = ::send(descriptor, bytes.getData() + sent, bytes.getSize() - sent, MSG_NOSIGNAL);
            if (now <= 0) return;
            sent += static_cast<uint32>(now);
        }
    }

    void _serve()
    {
        // Serves exactly one accepted client and then returns.
        if (!readable(_listener)) return;
        const int client = ::accept(_listener, nullptr, nullptr);
        if (client < 0) return;
        QvMemStore received(4096);
        for (;;) {
            if (!readable(client)) break;
            // The store was shrunk to the last chunk's length, so it is grown back before each
            // recv.
            received.resize(4096);
            const ssize_t count = ::recv(client, received.getData(), 4096, 0);
            if (count <= 0) break;
            received.resize(static_cast<uint32>(count));
            QvMemReader input(received);
            QvMemStore output;
            QvMemWriter writer(output);
            // Each received chunk is one handshake step, and whatever that step produces is sent
            // back before waiting for more.
            const QvResult step = _connection->handshake(input, writer);
            if (step.getCode() == QvError::eNoError) {
                _handshakeDone = true;
                QvMemStore plain;
                QvMemWriter(plain).writeBytes(_data.data(), static_cast<uint32>(_data.size()));
                QvMemReader plainReader(plain);
                // The data records, and the session close when asked for, are appended to the same
                // output as the last handshake flight, so the client receives them in one send.
                _connection->protect(plainReader, writer);
                if (_closeAfterData) _connection->close(writer);
                sendAll(client, output);
                break;
            }
            sendAll(client, output);
            // Only an incomplete handshake waits for more client bytes; any other failure stops
            // serving.
            if (step.getCode() != QvError::eIncomplete) break;
        }
        // Without a TLS close the connection stays open and is drained until the client closes it
        // or 10 s pass without data.
        if (!_closeAfterData) {
            // Until the client closes.
            char sink[256];
            while (readable(client) && ::recv(client, sink, sizeof sink, 0) > 0) {
            }
        }
        ::close(client);
    }

    int _listener;
    uint16 _port;
    std::string _data;
    bool _closeAfterData;
    std::shared_ptr<IConnection> _connection;
    bool _handshakeDone = false;
    std::thread _thread;
};

class JSslConnectorStageTest : public ::testing::Test
{
protected:
    // Only the test root is trusted: the machine's and user's stores are empty folders.
    qvtest::TemporaryFolder _machineStore;
    // Declared before plan, so both variables are set before the plan and its connections are
    // created.
    qvtest::ScopedEnvironmentVariable _machineVariable{"QV_CERT_STORE_MACHINE", _machineStore.path().string()};
    qvtest::TemporaryFolder _userStore;
    qvtest::ScopedEnvironmentVariable _userVariable{"QV_CERT_STORE_USER", _userStore.path().string()};
    LoopbackStagePlan plan;
};

TEST_F(JSslConnectorStageTest, HandshakeOverSeveralReadsThenPingsThroughTheFilter)
{
    qvtest::GatewayPeerOptions options;
    options.tls = tlsPki().trustedGateway();
    qvtest::GatewayPeer gateway(options);
    auto recorder = std::make_shared<InsertRecorderStage>();

    // The recorder stage runs first, so its filter is below the TLS filter, and the three pings
    // pass through the TLS layer after the handshake.
    plan.start(gateway.port(), {recorder, tlsStageFor(u"gw.test"), std::make_shared<JOrloPingStage>(),
                                std::make_shared<JOrloPingStage>(), std::make_shared<JOrloPingStage>()});

    ASSERT_EQ("success", plan.outcome.waitForOutcome()) << plan.outcome.failureText();
    const auto records = gateway.connections();
    ASSERT_EQ(1u, records.size());
    EXPECT_TRUE(records[0].tlsEstablished);
    // One answered ping for each of the three ping stages.
    EXPECT_EQ(3, records[0].pingsAnswered);
    // The recorder's vector is written on the loop thread, so it is read there too.
    plan.loop.runOnLoop([&](IScheduler&) {
        const std::vector<uint32>& sizes = recorder->recorder->sizes;
        ASSERT_FALSE(sizes.empty());
        // The server's first flight alone is longer than one read may take.
        EXPECT_LE(*std::max_element(sizes.begin(), sizes.end()), JSslConnectorStage::kInboxCapacity);
        EXPECT_GT(sizes.size(), 4u);
        EXPECT_EQ(1u | 16u | 0x10000u, plan.manager->getKinds());
    });
}

enum class RefusingServer
{
    eTrusted,
    eUntrusted,
    ePlainTcp, // answers the ClientHello by closing
};

struct RefusedServerCase
{
    const char* name;
    RefusingServer server;
    const char16_t* expectedName;
    int32 expectedCode;
    const char* expectedText;
};

class JSslConnectorStageRefusals : public JSslConnectorStageTest,
                                   public ::testing::WithParamInterface<RefusedServerCase>
{
};

// A plain TCP server leaves options.tls unset; it answers the ClientHello by closing.
TEST_P(JSslConnectorStageRefusals, TheTlsLayersFailureIsReportedUnchanged)
{
    qvtest::GatewayPeerOptions options;
    if (GetParam().server == RefusingServer::eTrusted) options.tls = tlsPki().trustedGateway();
    if (GetParam().server == RefusingServer::eUntrusted) options.tls = tlsPki().untrustedGateway();
    qvtest::GatewayPeer gateway(options);

    // The stage expects expectedName; in OtherName the trusted gateway's certificate does not
    // carry other.test.
    plan.start(gateway.port(), {tlsStageFor(GetParam().expectedName), std::make_shared<JOrloPingStage>()});

    EXPECT_EQ("failed:" + std::to_string(GetParam().expectedCode), plan.outcome.waitForOutcome())
        << plan.outcome.failureText();
    // An empty expectedText is always found, so only the plain peer case checks the message.
    EXPECT_NE(std::string::npos, plan.outcome.failureText().find(GetParam().expectedText)) << plan.outcome.failureText();
    // The failing handshake must stop the plan before the ping stage sends anything.
    EXPECT_EQ(0, gateway.connections().at(0).pingsReceived);
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    GatewayPeer, JSslConnectorStageRefusals,
    ::testing::Values(
        RefusedServerCase{"UntrustedRoot", RefusingServer::eUntrusted, u"gw.test", QvSecurityError::eBadCertificate, ""},
        RefusedServerCase{"OtherName", RefusingServer::eTrusted, u"other.test", QvSecurityError::eBadCertificate, ""},
        RefusedServerCase{"PlainPeerCloses", RefusingServer::ePlainTcp, u"gw.test", QvNetworkError::eSSLError,
                          "Failed to read SSL response, code="}),
    [](const ::testing::TestParamInfo<RefusedServerCase>& info) { return std::string(info.param.name); });

// The domain suffixes of connections without an expected name, for one test.
class ScopedServerDomainSuffix
{
public:
    explicit ScopedServerDomainSuffix(const std::string& suffix)
    {
        CBareConnMgr::setDefaultDomainSuffixes(suffix, suffix);
    }
    ~ScopedServerDomainSuffix()
    {
        // Restores the default suffix on both arguments, so later tests see the default again.
        CBareConnMgr::setDefaultDomainSuffixes(sockets::kServerDomainSuffix, sockets::kServerDomainSuffix);
    }
};

TEST_F(JSslConnectorStageTest, WithoutHostNameTheCertificateMustCarryTheDomainSuffix)
{
    qvtest::GatewayPeerOptions options;
    options.tls = tlsPki().trustedGateway();
    qvtest::GatewayPeer gateway(options);
    {
        // ".test" matches the trusted gateway's name gw.test, so a stage without an expected host
        // name accepts it.
        ScopedServerDomainSuffix suffix(".test");
        plan.start(gateway.port(), {tlsStageFor(u""), std::make_shared<JOrloPingStage>()});
        ASSERT_EQ("success", plan.outcome.waitForOutcome()) << plan.outcome.failureText();
    }

    // No suffix refuses every certificate.
    ScopedServerDomainSuffix suffix("");
    // A fresh plan, because the first one has already reported its outcome.
    LoopbackStagePlan refused;
    refused.start(gateway.port(), {tlsStageFor(u""), std::make_shared<JOrloPingStage>()});
    EXPECT_EQ("failed:" + std::to_string(QvSecurityError::eBadCertificate), refused.outcome.waitForOutcome());
}

TEST_F(JSslConnectorStageTest, RecordsSentWithTheLastHandshakeFlightAreDecryptedFirst)
{
    const std::string data = "records right behind the handshake";
    TlsScriptServer server(data, false);

    // Completes as soon as exactly the sent bytes are read, so success proves that the records
    // sent with the last handshake flight reached the reader.
    auto reader = std::make_shared<PlainReadStage>(data.size());
    plan.start(server.port(), {tlsStageFor(u"gw.test"), reader});

    ASSERT_EQ("success", plan.outcome.waitForOutcome()) << plan.outcome.failureText();
    plan.loop.runOnLoop([&](IScheduler&) {
        EXPECT_EQ(data, reader->received);
        // Closing the client ends the server's drain loop, so the server's destructor does not
        // wait for the 10 s poll timeout.
        plan.manager->close();
    });
}

TEST_F(JSslConnectorStageTest, DataBeforeTheCloseIsServedThenTheEnd)
{
    const std::string data = "last words";
    TlsScriptServer server(data, true);

    // Asks for one byte more than is sent, so reading can only end at the stream's end, after all
    // the data before the close was served.
    auto reader = std::make_shared<PlainReadStage>(data.size() + 1);
    plan.start(server.port(), {tlsStageFor(u"gw.test"), reader});

    ASSERT_EQ("success", plan.outcome.waitForOutcome()) << plan.outcome.failureText();
    plan.loop.runOnLoop([&](IScheduler&) {
        EXPECT_EQ(data, reader->received);
        EXPECT_EQ(QvError::eEnd, reader->endCode);
    });
}

// Takes at most `allowance` bytes per write (none: "try again") and keeps them.
class ThrottledWireFilter final : public jscheduler::JSocketFilter
{
public:
    QvResult write(const uint8* bytes, uint32 length, uint32& count) override
    {
        // An allowance of 0 takes nothing and reports a timeout, as a full socket would.
        count = std::min(length, allowance);
        wire.insert(wire.end(), bytes, bytes + count);
        return QvResult(count > 0 ? QvError::eNoError : QvError::eTimeout);
    }
    uint32 allowance = 0;
    std::vector<uint8> wire;
};

// Client and server connections of the test PKI after a handshake in memory.
struct HandshakenTlsPair
{
    HandshakenTlsPair()
    {
        QvMemStore clientToServer;
        QvMemStore serverToClient;
        // Both sides start incomplete so the first round runs.
        QvResult clientStep(QvError::eIncomplete);
        QvResult serverStep(QvError::eIncomplete);
        // Alternates up to 10 rounds until both steps return 2000; a side that returned 2000 is
        // not stepped again.
        for (int round = 0; round < 10 && (clientStep.getCode() != 2000 || serverStep.getCode() != 2000); ++round) {
            QvMemReader fromServer(serverToClient);
            QvMemStore clientOut;
            QvMemWriter clientWriter(clientOut);
            // In the first round serverToClient is empty, so the client starts the handshake
            // without input.
            if (clientStep.getCode() != 2000) clientStep = client->handshake(fromServer, clientWriter);
            QvMemReader fromClient(clientOut);
            QvMemStore serverOut;
            QvMemWriter serverWriter(serverOut);
            if (serverStep.getCode() != 2000) serverStep = server->handshake(fromClient, serverWriter);
            // The server's output is the client's input in the next round; the client's output is
            // consumed within the same round.
            serverToClient = serverOut;
        }
        EXPECT_EQ(2000, clientStep.getCode()) << qvtest::message(clientStep);
        EXPECT_EQ(2000, serverStep.getCode()) << qvtest::message(serverStep);
    }

    // What the server reads from the bytes on the wire.
    std::string serverReads(const std::vector<uint8>& wire)
    {
        QvMemStore input;
        QvMemWriter(input).writeBytes(wire.data(), static_cast<uint32>(wire.size()));
        QvMemReader reader(input);
        QvMemStore plain;
        QvMemWriter writer(plain);
        // Decrypts all wire bytes at once; records split across the filter's writes must join up
        // again here.
        EXPECT_TRUE(qvSucceeded(server->process(reader, writer)));
        return std::string(reinterpret_cast<const char*>(plain.getData()), plain.getSize());
    }

    std::shared_ptr<IConnection> client = [] {
        std::shared_ptr<IConnection> connection;
        // The client expects the server to be named gw.test.
        EXPECT_TRUE(tlsClientManager()->createConnection(QvMemStore(16), QvString(u"gw.test"), connection).succeeded());
        return connection;
    }();
    std::shared_ptr<IConnection> server = tlsServerConnection();
};

TEST_F(JSslConnectorStageTest, FilterWriteWaitsWhileProtectedBytesArePending)
{
    HandshakenTlsPair pair;
    auto wire = std::make_shared<ThrottledWireFilter>();
    JSocketFilterSSL filter(pair.client, {});
    filter.setNext(wire);
    const std::string first = "first message";
    const std::string second = "second message";
    // Starts at 99 so each write's count is seen being overwritten.
    uint32 count = 99;

    // Ten bytes cannot take the whole protected record, yet the filter accepts the whole first
    // message and keeps the rest pending.
    wire->allowance = 10;
    EXPECT_EQ(2000, filter.write(reinterpret_cast<const uint8*>(first.data()), first.size(), count).getCode());
    EXPECT_EQ(first.size(), count);
    EXPECT_EQ(QvStatus::eYes, filter.hasPendingData());

    wire->allowance = 0;
    // While protected bytes are pending and the wire takes nothing, a new write is refused with
    // 2024 and a count of 0, and the flush sends nothing.
    EXPECT_EQ(2024, filter.write(reinterpret_cast<const uint8*>(second.data()), second.size(), count).getCode());
    EXPECT_EQ(0u, count);
    EXPECT_EQ(QvNetworkStatus::eFlushNone, filter.flush().getCode());

    wire->allowance = 1u << 20;
    // With room enough the pending bytes go out ahead of the second message, and afterwards
    // nothing is pending.
    EXPECT_EQ(2000, filter.write(reinterpret_cast<const uint8*>(second.data()), second.size(), count).getCode());
    EXPECT_EQ(second.size(), count);
    EXPECT_EQ(QvStatus::eNo, filter.hasPendingData());
    EXPECT_EQ(QvNetworkStatus::eFlushAll, filter.flush().getCode());
    // The server decrypts both messages in order, so no byte of the throttled first record was
    // lost or reordered.
    EXPECT_EQ(first + second, pair.serverReads(wire->wire));
}

TEST(JSocketFilterSSLAlone, WithoutANextFilterTransfersFailAsNotInitialized)
{
    // No connection and no next filter: every read and write stops at the missing forwarding
    // filter.
    JSocketFilterSSL filter(nullptr, {});
    uint8 buffer[4] = {};
    uint32 count = 0;
    const QvResult read = filter.read(buffer, sizeof buffer, count);
    EXPECT_EQ(QvError::eNotInitialized, read.getCode());
    EXPECT_NE(std::string::npos, qvtest::message(read).find("No forwarding filter"));
    EXPECT_EQ(QvError::eNotInitialized, filter.write(buffer, sizeof buffer, count).getCode());
}

} // namespace
} // namespace sockets::jinet
