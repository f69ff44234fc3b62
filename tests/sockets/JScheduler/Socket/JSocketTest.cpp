/*
 * Exercises JSocket reads, line reads, read-ahead, writes, connects, the I/O monitor and filters
 * against a loopback server handle that each test drives directly. readLine and readBuffered read
 * ahead into a held buffer. Later calls to read, readHeld, skipHeld, heldBytes and an inserted
 * filter must drain those held bytes first and in order, before the socket is asked again. Write
 * and read results are checked for the QvError code and message each failure case gives, including
 * the WinSock codes of refusals and resets. Monitor journals show which lifecycle and traffic
 * calls a socket makes and in what order.
 */
#include "sockets/JScheduler/JSocket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/SocketOptions.h"
#include "tests/sockets/JScheduler/Socket/SocketTestSupport.h"
#include "tests/support/QvTestLog.h"
#include "tests/support/WideText.h"

namespace sockets::jscheduler {
namespace {

using namespace sockettest;
namespace net = platform::net;

// The pointer views the string's own storage, so it is valid only while the string lives and is
// unchanged.
const uint8* bytesOf(const std::string& text)
{
    return reinterpret_cast<const uint8*>(text.data());
}

// Reads up to length bytes once; the text read.
std::string readOnce(JSocket& socket, uint32 length, QvResult* result = nullptr)
{
    // The buffer has room for length bytes, but only the count bytes that the read reports become
    // the text.
    std::vector<uint8> buffer(length);
    uint32 count = 0;
    const QvResult answer = socket.read(buffer.data(), length, count);
    if (result != nullptr) *result = answer;
    return textOf(buffer.data(), count);
}

struct Line
{
    QvResult result;
    std::string text;
    uint32 count = 0;
    bool endOfStream = false;
};

Line readLine(JSocket& socket, uint32 size = 256)
{
    // The text is taken up to the first NUL, so readLine's terminator decides where it ends. The
    // 'Z' filling makes bytes that readLine never wrote visible in the text.
    std::vector<char> buffer(size, 'Z');
    Line line;
    line.result = socket.readLine(buffer.data(), size, line.count, line.endOfStream);
    line.text = buffer.data();
    return line;
}

TEST(JSocketTest, AfterThePeerClosedEveryReadEndsWithoutAskingTheSocketAgain)
{
    ConnectedSocket pair = connectSocket();
    // The server end closes before any data is sent, so the first receive answers 0 bytes.
    pair.server.close();

    QvTestLog log;
    QvResult first;
    readOnce(*pair.client, 16, &first);
    // Both reads answer eEnd, but only the first asks the socket. The second is answered from the
    // end already seen, which the single log line shows.
    EXPECT_EQ(QvError::eEnd, first.getCode());
    QvResult second;
    readOnce(*pair.client, 16, &second);
    EXPECT_EQ(QvError::eEnd, second.getCode());
    // Only a receive that answered 0 bytes logs the close.
    EXPECT_EQ(1u, log.count(u"Connection closed by peer (read 0 bytes)"));
}

TEST(JSocketTest, ReadLineDropsTheTerminatorsAndCountsThem)
{
    ConnectedSocket pair = connectSocket();
    sendText(pair.server, "abc\r\nde\n");

    Line first = readLine(*pair.client);
    EXPECT_EQ(QvError::eNoError, first.result.getCode());
    EXPECT_EQ("abc", first.text);
    // The count includes the dropped terminators: "abc\r\n" is 3 + 2 = 5 bytes and "de\n" is 2 + 1
    // = 3.
    EXPECT_EQ(5u, first.count);
    EXPECT_FALSE(first.endOfStream);

    Line second = readLine(*pair.client);
    EXPECT_EQ("de", second.text);
    EXPECT_EQ(3u, second.count);
}

TEST(JSocketTest, ALastLineWithoutLineFeedComesWithTheEndFlagThenTheEnd)
{
    ConnectedSocket pair = connectSocket();
    sendText(pair.server, "abc");
    pair.server.close();

    Line last = readLine(*pair.client);
    EXPECT_EQ(QvError::eNoError, last.result.getCode());
    EXPECT_EQ("abc", last.text);
    EXPECT_EQ(3u, last.count);
    // A last line without a line feed comes with eNoError and the end flag. Only the next call
    // reports eEnd, with a count of 0 and empty text.
    EXPECT_TRUE(last.endOfStream);

    Line after = readLine(*pair.client);
    EXPECT_EQ(QvError::eEnd, after.result.getCode());
    EXPECT_EQ(0u, after.count);
    EXPECT_EQ("", after.text);
}

TEST(JSocketTest, ALineLongerThanTheBufferComesInPiecesWithoutLoss)
{
    ConnectedSocket pair = connectSocket();
    sendText(pair.server, "abcdef\r\nnext\n");

    // A buffer of 3 holds two characters and the NUL, so "abcdef\r\n" comes as "ab" and "cd" with
    // eTruncated, then "ef" with eNoError. The last count of 4 is 2 characters plus CR LF, and
    // nothing of the line is lost.
    Line first = readLine(*pair.client, 3);
    EXPECT_EQ(QvStatus::eTruncated, first.result.getCode());
    EXPECT_EQ("ab", first.text);
    EXPECT_EQ(2u, first.count);

    Line second = readLine(*pair.client, 3);
    EXPECT_EQ(QvStatus::eTruncated, second.result.getCode());
    EXPECT_EQ("cd", second.text);

    Line third = readLine(*pair.client, 3);
    EXPECT_EQ(QvError::eNoError, third.result.getCode());
    EXPECT_EQ("ef", third.text);
    EXPECT_EQ(4u, third.count);

    // The next line is still intact after the pieces.
    EXPECT_EQ("next", readLine(*pair.client).text);
}

TEST(JSocketTest, ALineBufferWithoutRoomIsRefused)
{
    ConnectedSocket pair = connectSocket();
    uint32 count = 7;
    bool end = true;
    EXPECT_EQ(QvError::eBadParameter, pair.client->readLine(nullptr, 10, count, end).getCode());
    char buffer[1] = {'x'};
    EXPECT_EQ(QvError::eBadParameter, pair.client->readLine(buffer, 0, count, end).getCode());
    // A refused call still resets count to 0, overwriting the 7 set above.
    EXPECT_EQ(0u, count);
}

TEST(JSocketTest, AFullLineBufferIsHandedOutAsALine)
{
    ConnectedSocket pair = connectSocket();
    const std::string longLine(JSocket::kLineBufferSize + 10, 'x');
    sendText(pair.server, longLine + "\n");

    std::string received;
    // The caller's buffer is larger than the line, yet the line is cut at kLineBufferSize and
    // handed out as a full line with eNoError.
    Line first = readLine(*pair.client, JSocket::kLineBufferSize + 100);
    EXPECT_EQ(QvError::eNoError, first.result.getCode());
    EXPECT_EQ(JSocket::kLineBufferSize, first.count);
    received += first.text;
    Line rest = readLine(*pair.client, JSocket::kLineBufferSize + 100);
    // The rest is 10 characters plus the line feed, so the count is 11.
    EXPECT_EQ(11u, rest.count);
    received += rest.text;
    EXPECT_EQ(longLine, received);
}

TEST(JSocketTest, ALineThatFillsTheLineBufferKeepsItsLineFeedForTheNextLineWhateverIsReadAhead)
{
    ConnectedSocket pair = connectSocket();
    const std::string longLine(JSocket::kLineBufferSize, 'x');
    // The line exactly fills the line buffer. The 20000 trailing bytes make sure more than that is
    // read ahead after it.
    sendText(pair.server, longLine + "\nnext\r\n" + std::string(20000, 'b'));
    // Waiting until readable makes it likely that the first receive reads ahead past the line
    // feed.
    ASSERT_TRUE(nettest::waitFor(pair.client->getSocketHandle(), true, false, false).readable);

    Line first = readLine(*pair.client, JSocket::kLineBufferSize + 100);
    EXPECT_EQ(JSocket::kLineBufferSize, first.count);
    EXPECT_EQ(longLine, first.text);
    // The line feed behind the full buffer was not consumed by the first line, so it comes alone
    // as an empty line with count 1.
    Line end = readLine(*pair.client);
    EXPECT_EQ(1u, end.count);
    EXPECT_EQ("", end.text);
    Line next = readLine(*pair.client);
    // "next\r\n" is 4 characters plus 2 terminators, so the count is 6.
    EXPECT_EQ(6u, next.count);
    EXPECT_EQ("next", next.text);
}

TEST(JSocketTest, ReadBufferedHandsOutPiecesOfOneReceiveInOrderAndLeavesTheRestToTheOtherReads)
{
    ConnectedSocket pair = connectSocket();
    // A time-out of -1 means the socket does not wait, so the empty reads further down answer at
    // once.
    pair.client->setOption(JSocket::eOptionIoTimeout, -1);
    sendText(pair.server, "aaaabbbbcc\nrest");
    ASSERT_TRUE(nettest::waitFor(pair.client->getSocketHandle(), true, false, false).readable);

    std::vector<uint8> piece(4);
    uint32 count = 0;
    // Each readBuffered hands out at most the requested 4 bytes from one receive and keeps the
    // rest held.
    ASSERT_EQ(QvError::eNoError, pair.client->readBuffered(piece.data(), 4, count).getCode());
    EXPECT_EQ("aaaa", textOf(piece.data(), count));
    ASSERT_EQ(QvError::eNoError, pair.client->readBuffered(piece.data(), 4, count).getCode());
    EXPECT_EQ("bbbb", textOf(piece.data(), count));
    // readLine takes "cc" from the same held bytes without a new receive.
    EXPECT_EQ("cc", readLine(*pair.client).text);
    // Only held bytes are served once some are held.
    ASSERT_EQ(QvError::eNoError, pair.client->readBuffered(piece.data(), 4, count).getCode());
    EXPECT_EQ("rest", textOf(piece.data(), count));

    QvResult nothing;
    // Once the held bytes are used up, a read with nothing on the socket and a time-out of -1
    // answers eTimeout with no text.
    EXPECT_EQ("", readOnce(*pair.client, 4, &nothing));
    EXPECT_EQ(QvError::eTimeout, nothing.getCode());
    EXPECT_EQ(QvError::eTimeout, pair.client->readBuffered(piece.data(), 4, count).getCode());
    EXPECT_EQ(0u, count);

    sendText(pair.server, "tail");
    pair.server.close();
    ASSERT_TRUE(nettest::waitFor(pair.client->getSocketHandle(), true, false, false).readable);
    std::vector<uint8> large(JSocket::kReadAheadSize);
    // A buffer as large as the read-ahead gets only the 4 bytes that arrived before the close. The
    // end is reported on the next call.
    ASSERT_EQ(QvError::eNoError, pair.client->readBuffered(large.data(), JSocket::kReadAheadSize, count).getCode());
    EXPECT_EQ("tail", textOf(large.data(), count));
    EXPECT_EQ(QvError::eEnd, pair.client->readBuffered(piece.data(), 4, count).getCode());
}

TEST(JSocketTest, HeldBytesAreSeenInPlaceAndHandedOutWithoutReading)
{
    ConnectedSocket pair = connectSocket();
    // Before any read ahead, nothing is held.
    EXPECT_TRUE(pair.client->heldBytes().empty());
    sendText(pair.server, "line\nabcdef");
    ASSERT_TRUE(nettest::waitFor(pair.client->getSocketHandle(), true, false, false).readable);
    ASSERT_EQ("line", readLine(*pair.client).text);

    // heldBytes shows the bytes read ahead behind the line in place, without consuming them.
    const auto held = pair.client->heldBytes();
    EXPECT_EQ("abcdef", textOf(held.data(), static_cast<uint32>(held.size())));
    // skipHeld(2) drops "ab", so readHeld(3) hands out "cde" and leaves "f".
    pair.client->skipHeld(2);
    std::vector<uint8> piece(3);
    EXPECT_EQ(3u, pair.client->readHeld(piece.data(), 3));
    EXPECT_EQ("cde", textOf(piece.data(), 3));
    // Past the held bytes nothing is skipped or read.
    pair.client->skipHeld(5);
    EXPECT_TRUE(pair.client->heldBytes().empty());
    EXPECT_EQ(0u, pair.client->readHeld(piece.data(), 3));

    sendText(pair.server, "next");
    std::string rest;
    // New bytes come from the socket now. The loop allows for them arriving in parts or after a
    // time-out.
    while (rest.size() < 4) {
        QvResult result;
        rest += readOnce(*pair.client, 8, &result);
        ASSERT_TRUE(result.succeeded() || result.getCode() == QvError::eTimeout) << qvtest::message(result);
    }
    EXPECT_EQ("next", rest);
}

TEST(JSocketTest, ReadServesTheBytesReadAheadFirst)
{
    ConnectedSocket pair = connectSocket();
    sendText(pair.server, "status\nbody");
    // Wait for all of it so that readLine reads the body ahead with the status line.
    ASSERT_TRUE(nettest::waitFor(pair.client->getSocketHandle(), true, false, false).readable);
    Line status = readLine(*pair.client);
    ASSERT_EQ("status", status.text);

    // The held bytes come first; a failing chain below them is not reported.
    std::string body;
    while (body.size() < 4) {
        QvResult result;
        body += readOnce(*pair.client, 2, &result);
        ASSERT_TRUE(result.succeeded()) << qvtest::message(result);
    }
    EXPECT_EQ("body", body);
}

TEST(JSocketTest, BytesReadAheadBehindALineAreTheFirstThatAnInsertedFilterReads)
{
    ConnectedSocket pair = connectSocket();
    sendText(pair.server, "HTTP/1.0 200 OK\r\n\r\nHELLO");
    ASSERT_EQ("HTTP/1.0 200 OK", readLine(*pair.client).text);
    ASSERT_EQ("", readLine(*pair.client).text);

    auto filter = std::make_shared<CapturingFilter>();
    // The filter is inserted after "HELLO" was read ahead behind the blank line. The held bytes go
    // to the filter, so it sees them before "MORE" from the socket.
    pair.client->insertFilter(filter);
    sendText(pair.server, "MORE");

    std::string received;
    while (received.size() < 9) {
        QvResult result;
        received += readOnce(*pair.client, 64, &result);
        ASSERT_TRUE(result.succeeded()) << qvtest::message(result);
    }
    // Both the caller and the filter see "HELLO" before "MORE", so the held bytes are neither lost
    // nor put out of order.
    EXPECT_EQ("HELLOMORE", received);
    EXPECT_EQ("HELLOMORE", filter->readBytes);
}

TEST(JSocketTest, AReadWithNothingThereOnANonBlockingSocketTimesOutAtOnce)
{
    ConnectedSocket pair = connectSocket();
    pair.client->setOption(JSocket::eOptionIoTimeout, -1);
    QvResult result;
    EXPECT_EQ("", readOnce(*pair.client, 16, &result));
    EXPECT_EQ(QvError::eTimeout, result.getCode());
    // A negative time-out other than -1 fails every wait at once.
    pair.client->setOption(JSocket::eOptionIoTimeout, -5);
    // The byte is sent without waiting for it, so whether or not it has arrived, the wait fails
    // first.
    sendText(pair.server, "x");
    readOnce(*pair.client, 16, &result);
    EXPECT_EQ(QvError::eTimeout, result.getCode());
}

TEST(JSocketTest, AReadWithoutAWaitAnswersTheBytesThenThePeersCloseOrReset)
{
    struct Case
    {
        const char* name;
        bool reset;
        int32 code;
        std::vector<std::string> journal;
    };
    // After data is read, a plain close gives eEnd and no read error, while a reset gives eIOError
    // and one "read error 10054" journal entry, the WinSock connection-reset code.
    const Case cases[] = {
        {"close", false, QvError::eEnd, {}},
        {"reset", true, QvError::eIOError, {"read error 10054"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ConnectedSocket pair = connectSocket();
        // Without a wait, the read answers what is there. The waits before each read make sure the
        // bytes or the close have arrived.
        pair.client->setOption(JSocket::eOptionIoTimeout, -1);
        auto monitor = std::make_shared<JournalMonitor>();
        pair.client->setIoMonitor(monitor);
        sendText(pair.server, "data");
        ASSERT_TRUE(nettest::waitFor(pair.client->getSocketHandle(), true, false, false).readable);
        QvResult result;
        EXPECT_EQ("data", readOnce(*pair.client, 16, &result));
        EXPECT_EQ(QvError::eNoError, result.getCode());

        // Lingering with 0 seconds makes the close a reset.
        if (each.reset) {
            ASSERT_EQ(0, net::setSocketLinger(pair.server.get(), net::Linger{true, 0}));
        }
        pair.server.close();
        ASSERT_TRUE(nettest::waitFor(pair.client->getSocketHandle(), true, false, false).readable);
        EXPECT_EQ("", readOnce(*pair.client, 16, &result));
        EXPECT_EQ(each.code, result.getCode());
        // The journal also holds lifecycle and traffic entries, so only read-error entries are
        // compared.
        std::vector<std::string> errors;
        for (const std::string& entry : monitor->journal) {
            if (entry.starts_with("read error")) errors.push_back(entry);
        }
        EXPECT_EQ(each.journal, errors);
    }
}

TEST(JSocketTest, WritesOnANonBlockingSocketTakeWhatFitsAndTimeOutWhenNothingDoes)
{
    // Small buffers on both ends, and a server that never reads: once they are
    // full they stay full.
    nettest::BoundSocket listener = nettest::bindLoopback(net::kAfInet, net::kSockStream, false);
    // The listener's receive buffer is made small before listening so that the accepted socket
    // keeps it.
    ASSERT_EQ(0, net::setSocketOption(listener.handle.get(), net::SocketOption::ReceiveBuffer, 4096));
    ASSERT_EQ(0, net::listenSocket(listener.handle.get(), 1));
    auto client = openSocket();
    client->setOption(JSocket::eOptionSendBuffer, 4096);
    ASSERT_EQ(QvError::eNoError, client->connect(toSocketAddress(listener.address), kPatienceMs).getCode());
    ASSERT_TRUE(nettest::waitFor(listener.handle.get(), true, false, false).readable);
    net::SocketHandle server = net::acceptSocket(listener.handle.get());
    ASSERT_TRUE(server.isValid());

    uint32 count = 99;
    // An empty write with no bytes answers eTimeout and sets count to 0, overwriting the 99 set
    // above.
    EXPECT_EQ(QvError::eTimeout, client->write(nullptr, 0, count).getCode());
    EXPECT_EQ(0u, count);

    // The first big write is partial and still a success.
    const std::vector<uint8> chunk(1 << 20, 'x');
    ASSERT_EQ(QvError::eNoError, client->write(chunk.data(), static_cast<uint32>(chunk.size()), count).getCode());
    EXPECT_GT(count, 0u);
    EXPECT_LT(count, chunk.size());

    QvResult result;
    // Writes repeat until one no longer succeeds, bounded at 10000 tries, so a socket that never
    // fills fails instead of hanging.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        result = client->write(chunk.data(), static_cast<uint32>(chunk.size()), count);
        if (result.getCode() != QvError::eNoError) break;
    }
    EXPECT_EQ(QvError::eTimeout, result.getCode());
    EXPECT_EQ(0u, count);

    // With a waiting time-out the write waits for room and then gives up.
    client->setOption(JSocket::eOptionIoTimeout, 20);
    // With a 20 ms time-out the write waits for room. The message names how many of the 100 bytes
    // were sent.
    result = client->write(chunk.data(), 100, count);
    EXPECT_EQ(QvError::eTimeout, result.getCode());
    EXPECT_EQ("Timed out while sending, 0 of 100 bytes sent", qvtest::message(result));
    EXPECT_EQ(0u, count);
}

TEST(JSocketTest, AWriteAfterThePeerResetTheConnectionCountsAsCancelled)
{
    ConnectedSocket pair = connectSocket();
    auto monitor = std::make_shared<JournalMonitor>();
    pair.client->setIoMonitor(monitor);
    // Lingering with 0 seconds makes the close a reset.
    ASSERT_EQ(0, net::setSocketLinger(pair.server.get(), net::Linger{true, 0}));
    pair.server.close();
    // Waiting until readable makes sure the reset has reached the client before it writes.
    ASSERT_TRUE(nettest::waitFor(pair.client->getSocketHandle(), true, false, false).readable);

    uint32 count = 0;
    const QvResult result = pair.client->write(bytesOf("ping"), 4, count);
    // A write after a reset is reported as eUserCanceled. Its message names the reset, and the
    // monitor hears the WinSock code 10054.
    EXPECT_EQ(QvError::eUserCanceled, result.getCode());
    EXPECT_NE(std::string::npos, qvtest::message(result).find("Connection reset by peer"));
    ASSERT_FALSE(monitor->journal.empty());
    EXPECT_EQ("write error 10054", monitor->journal.back());
}

TEST(JSocketTest, SocketFailuresNameTheWinSockCode)
{
    // The socket is never opened, so it has no handle.
    auto socket = std::make_shared<JSocket>();
    uint32 count = 0;
    const QvResult closed = socket->write(bytesOf("x"), 1, count);
    EXPECT_EQ(QvError::eIOError, closed.getCode());
    // The message gives the socket-closed text, the error text and an err= code, followed by the
    // place where the error occurred.
    EXPECT_THAT(qvtest::message(closed),
                ::testing::ContainsRegex(R"(^Socket closed\[(Socket error|no error), err=[0-9]+] in )"));

    QvResult readResult;
    readOnce(*socket, 4, &readResult);
    // The same missing handle gives a different code on reading than on writing.
    EXPECT_EQ(QvNetworkError::eSocketError, readResult.getCode());
    EXPECT_NE(std::string::npos, qvtest::message(readResult).find("Socket closed"));

    // No handle: a wait ends at once.
    EXPECT_EQ(QvError::eEnd, socket->waitReadable(0).getCode());
}

TEST(JSocketTest, ConnectNumericTakesOnlyNumericAddresses)
{
    auto socket = openSocket();
    // A host name that is not numeric is refused with eBadFormat before any connect is attempted.
    const QvResult result = socket->connectNumeric(QvString(u"host"), 80, 1000);
    EXPECT_EQ(QvError::eBadFormat, result.getCode());
    EXPECT_NE(std::string::npos, qvtest::message(result).find("Not a numeric host address"));

    nettest::BoundSocket listener = nettest::bindLoopback(net::kAfInet, net::kSockStream);
    // A numeric IPv4 address in the same call reaches the listener.
    EXPECT_EQ(QvError::eNoError,
              socket->connectNumeric(QvString(u"127.0.0.1"), listener.address.port(), kPatienceMs).getCode());
}

TEST(JSocketTest, ConnectNumericReachesAnIpv6Peer)
{
    if (!nettest::hasIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback here";
    nettest::BoundSocket listener = nettest::bindLoopback(net::kAfInet6, net::kSockStream);
    // The socket must be IPv6 to connect to the IPv6 listener.
    auto socket = openSocket(net::kAfInet6);
    ASSERT_EQ(QvError::eNoError,
              socket->connectNumeric(QvString(u"::1"), listener.address.port(), kPatienceMs).getCode());

    JSocketAddress peer;
    socket->getPeerAddress(peer);
    EXPECT_EQ(net::kAfInet6, peer.getFamily());
    EXPECT_EQ(listener.address.port(), peer.getPort());
    // An IPv6 peer prints in brackets before its port, as "[::1]:port".
    EXPECT_EQ("[::1]:" + std::to_string(peer.getPort()), qvtest::utf8(peer.toString()));
}

TEST(JSocketTest, AConnectToAClosedPortFails)
{
    // A port bound without a listener: a connect is refused, and the port stays
    // taken, so that no other test's listener can get it meanwhile.
    const nettest::BoundSocket closedPort = nettest::bindLoopback(net::kAfInet, net::kSockStream, false);
    auto socket = openSocket();
    JSocketAddress address;
    // The address is built by hand from the four IPv4 bytes and the closed port's number.
    address.setIpv4(nettest::ipv4Bytes(127, 0, 0, 1), closedPort.address.port());
    const QvResult result = socket->connect(address, 1000);
    EXPECT_EQ(QvNetworkError::eConnectError, result.getCode());
    // The refusal is named by its WinSock code, never by an errno value.
    EXPECT_THAT(qvtest::message(result), ::testing::ContainsRegex(R"(err=10061]? in )"));
    // A refused connect does not leave the socket pending.
    EXPECT_FALSE(socket->isConnectPending());
}

TEST(JSocketTest, AConnectRefusedAsInvalidClosesTheHandle)
{
    auto socket = std::make_shared<JSocket>();
    // The second argument asks for a stream socket. Without IPv6 sockets there is nothing to test.
    if (socket->open(net::kAfInet6, true).failed()) GTEST_SKIP() << "no IPv6 sockets here";
    // An IPv4 address on an IPv6 socket is refused with WSAEINVAL.
    JSocketAddress address;
    // Port 9 is never reached, because the address family is refused first.
    address.setIpv4(nettest::ipv4Bytes(127, 0, 0, 1), 9);
    const QvResult result = socket->connect(address, 1000);
    EXPECT_EQ(QvNetworkError::eConnectError, result.getCode());
    EXPECT_NE(std::string::npos, qvtest::message(result).find("err=10022")) << qvtest::message(result);
    // After this refusal the socket gives up its handle.
    EXPECT_EQ(net::kInvalidSocket, socket->getSocketHandle());
}

TEST(JSocketTest, TheMonitorSeesTheSocketsLifeAndTraffic)
{
    nettest::BoundSocket listener = nettest::bindLoopback(net::kAfInet, net::kSockStream);
    auto socket = std::make_shared<JSocket>();
    auto monitor = std::make_shared<JournalMonitor>();
    // The monitor is set before open, so the journal starts with "opened".
    socket->setIoMonitor(monitor);
    ASSERT_EQ(QvError::eNoError, socket->open(net::kAfInet, true).getCode());
    socket->setOption(JSocket::eOptionIoTimeout, kPatienceMs);
    ASSERT_EQ(QvError::eNoError, socket->connect(toSocketAddress(listener.address), kPatienceMs).getCode());
    net::SocketHandle server = net::acceptSocket(listener.handle.get());
    ASSERT_TRUE(server.isValid());

    uint32 count = 0;
    ASSERT_EQ(QvError::eNoError, socket->write(bytesOf("ping"), 4, count).getCode());
    sendText(server, "pong");
    EXPECT_EQ("pong", readOnce(*socket, 4));
    // The shutdown adds no journal entry. Each close call adds "closing", even the second one,
    // after the handle is gone.
    socket->shutdown(net::kSdSend);
    socket->close();
    socket->close();

    // The journal has one entry per monitor call, in call order. The connect entry carries the
    // listener's port.
    const std::vector<std::string> expected = {
        "opened",      "connecting " + std::to_string(listener.address.port()),
        "connected",   "written ping",
        "read pong",   "closing",
        "closing",
    };
    EXPECT_EQ(expected, monitor->journal);
    EXPECT_EQ(net::kInvalidSocket, socket->getSocketHandle());
}

TEST(JSocketTest, FiltersTakeOverTheChainAndOutliveTheSocketSafely)
{
    ConnectedSocket pair = connectSocket();
    auto filter = std::make_shared<CapturingFilter>();
    pair.client->insertFilter(filter);
    // Inserting nullptr leaves the chain unchanged, so the write below still passes through the
    // filter.
    pair.client->insertFilter(nullptr);

    uint32 count = 0;
    ASSERT_EQ(QvError::eNoError, pair.client->write(bytesOf("abc"), 3, count).getCode());
    EXPECT_EQ("abc", filter->writtenBytes);
    // The filter reports no pending data of its own and shows the socket's handle, which tells
    // that its next link is the socket.
    EXPECT_EQ(QvNetworkStatus::eFlushAll, pair.client->flush().getCode());
    EXPECT_EQ(QvStatus::eNo, filter->hasPendingData());
    EXPECT_EQ(pair.client->getSocketHandle(), filter->getSocketHandle());

    // The filter is still held after the socket is gone: it answers as a closed chain.
    pair.client.reset();
    uint8 buffer[4];
    // With the socket gone, the filter answers a read with eBadState and reports no handle.
    EXPECT_EQ(QvError::eBadState, filter->read(buffer, sizeof buffer, count).getCode());
    EXPECT_EQ(net::kInvalidSocket, filter->getSocketHandle());

    // The socket closed its handle when it went away.
    EXPECT_TRUE(nettest::waitFor(pair.server.get(), true, false, false).readable);
    char byte = 0;
    // The server gets the 3 written bytes, then 0 bytes, which shows that the handle was closed.
    EXPECT_EQ(3, net::recvSocket(pair.server.get(), buffer, 3));
    EXPECT_EQ(0, net::recvSocket(pair.server.get(), &byte, 1));
}

TEST(JSocketTest, AFilterWithoutNextFailsCleanly)
{
    // The filter is never inserted, so it has no next link.
    CapturingFilter lonely;
    uint32 count = 5;
    uint8 buffer[4];
    EXPECT_EQ(QvError::eBadState, lonely.read(buffer, sizeof buffer, count).getCode());
    // A refused read still resets count to 0, overwriting the 5 set above.
    EXPECT_EQ(0u, count);
    EXPECT_EQ(QvError::eBadState, lonely.flush().getCode());
    EXPECT_EQ(QvStatus::eNo, lonely.hasPendingData());
    EXPECT_EQ(net::kInvalidSocket, lonely.getSocketHandle());
    // close and shutdown with no next link are expected to return without failing the test.
    lonely.close();
    lonely.shutdown(net::kSdBoth);
}

TEST(JSocketTest, AnEmptyDatagramIsNotTheEndOfTheStream)
{
    // A datagram socket with the patience time-out, connected to a bound datagram peer.
    auto socket = openSocket(net::kAfInet, false, kPatienceMs);
    nettest::BoundSocket peer = nettest::bindLoopback(net::kAfInet, net::kSockDgram);
    ASSERT_EQ(QvError::eNoError, socket->connect(toSocketAddress(peer.address), kPatienceMs).getCode());
    JSocketAddress local;
    // The peer needs the socket's local address to send datagrams back to it.
    socket->getLocalAddress(local);
    ASSERT_EQ(net::kAfInet, local.getFamily());

    ASSERT_EQ(0, net::sendToSocket(peer.handle.get(), "", 0, local.getAddress()));
    ASSERT_EQ(4, net::sendToSocket(peer.handle.get(), "data", 4, local.getAddress()));
    QvResult result;
    // A zero-byte datagram reads as empty text with eNoError, not as eEnd, and the datagram after
    // it is still read.
    EXPECT_EQ("", readOnce(*socket, 16, &result));
    EXPECT_EQ(QvError::eNoError, result.getCode());
    EXPECT_EQ("data", readOnce(*socket, 16, &result));
    EXPECT_EQ(QvError::eNoError, result.getCode());
}

} // namespace
} // namespace sockets::jscheduler
