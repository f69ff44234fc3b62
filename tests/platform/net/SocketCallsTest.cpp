/*
 * Runs the WinSock-style socket calls against real loopback sockets. Each test checks a return
 * value, and on failure the code that wsaGetLastError reports, so a maintainer can see how Linux
 * errno values map to WinSock errors. The tests cover creation flags, TCP and UDP round trips,
 * refusals, resets, bad arguments and handle ownership. Helpers from LoopbackSockets set up bound
 * or connected sockets and wait on readiness through select. Each socket a test creates is
 * non-blocking, so its reads and connects can answer would-block until waitFor reports it ready.
 */
#include "platform/net/SocketCalls.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "platform/net/SocketOptions.h"
#include "tests/platform/net/LoopbackSockets.h"

namespace platform::net {
namespace {

using nettest::bindLoopback;
using nettest::connectLoopbackPair;
using nettest::loopbackAddress;
using nettest::waitFor;

// Receives exactly length bytes from a non-blocking socket, waiting between pieces.
std::string receiveAll(Socket socket, std::size_t length) {
  // Appends pieces until length bytes have arrived. It stops with a failure when the socket never
  // turns readable or recv returns an error or end of stream, so a short result means the test
  // already failed.
  std::string received;
  std::array<char, 4096> buffer{};
  while (received.size() < length) {
    if (!waitFor(socket, true, false, false).readable) {
      ADD_FAILURE() << "no data";
      break;
    }
    const int count = recvSocket(socket, buffer.data(), static_cast<int>(buffer.size()));
    if (count <= 0) {
      ADD_FAILURE() << "recv " << count << " error " << wsaGetLastError();
      break;
    }
    received.append(buffer.data(), static_cast<std::size_t>(count));
  }
  return received;
}

TEST(SocketCallsTest, CreatesNonBlockingCloseOnExecSockets) {
  for (int family : {kAfInet, kAfInet6}) {
    for (int type : {kSockStream, kSockDgram}) {
      SocketHandle socket = createSocket(family, type);
      // Only a refusal of IPv6 as an unsupported family skips a case; any other failure still
      // fails the assertion below.
      if (!socket && family == kAfInet6 && wsaGetLastError() == kWsaEAfNoSupport) {
        continue;  // no IPv6 here
      }
      ASSERT_TRUE(socket.isValid()) << family << "/" << type << ": " << wsaGetLastError();
      // createSocket sets both O_NONBLOCK and FD_CLOEXEC without being asked, as the fcntl flag
      // checks show.
      EXPECT_NE(0, ::fcntl(socket.get(), F_GETFL) & O_NONBLOCK);
      EXPECT_NE(0, ::fcntl(socket.get(), F_GETFD) & FD_CLOEXEC);
    }
  }
}

TEST(SocketCallsTest, RefusesUnknownFamilyTypeAndProtocol) {
  struct Case {
    int family, type, protocol, error;
  } cases[] = {
      {10, kSockStream, 0, kWsaEAfNoSupport},  // the Linux number of AF_INET6 means nothing here
      {kAfUnspec, kSockStream, 0, kWsaEAfNoSupport},
      {kAfInet, 3, 0, kWsaESocktNoSupport},
      {kAfInet, kSockStream, kIpProtoUdp, kWsaEProtoNoSupport},
  };
  for (const Case& c : cases) {
    // Resetting the error first keeps a value left over from an earlier case from satisfying the
    // check.
    wsaSetLastError(0);
    EXPECT_FALSE(createSocket(c.family, c.type, c.protocol).isValid());
    EXPECT_EQ(c.error, wsaGetLastError()) << c.family << "/" << c.type << "/" << c.protocol;
  }
}

TEST(SocketCallsTest, NonBlockingTcpConnectCompletesThroughSelectAndEchoes) {
  nettest::ConnectedPair pair = connectLoopbackPair();
  ASSERT_TRUE(pair.server.isValid());

  SocketAddress clientLocal, serverPeer, clientPeer, serverLocal;
  // Each end's local address must equal the other end's peer address.
  ASSERT_EQ(0, getSockName(pair.client.get(), clientLocal));
  ASSERT_EQ(0, getPeerName(pair.server.get(), serverPeer));
  ASSERT_EQ(0, getPeerName(pair.client.get(), clientPeer));
  ASSERT_EQ(0, getSockName(pair.server.get(), serverLocal));
  EXPECT_EQ(clientLocal, serverPeer);
  EXPECT_EQ(serverLocal, clientPeer);
  EXPECT_EQ(kAfInet, clientPeer.family());

  // An accepted socket keeps the listener's non-blocking mode, as WinSock gives it.
  EXPECT_NE(0, ::fcntl(pair.server.get(), F_GETFL) & O_NONBLOCK);

  const std::string request = "GET / HTTP/1.0\r\n\r\n";
  // A successful send returns the number of bytes taken, here the full request.
  ASSERT_EQ(static_cast<int>(request.size()), sendSocket(pair.client.get(), request.data(), static_cast<int>(request.size())));
  const std::string echoed = receiveAll(pair.server.get(), request.size());
  EXPECT_EQ(request, echoed);
  ASSERT_EQ(static_cast<int>(echoed.size()), sendSocket(pair.server.get(), echoed.data(), static_cast<int>(echoed.size())));
  EXPECT_EQ(request, receiveAll(pair.client.get(), request.size()));
}

TEST(SocketCallsTest, ReadsAnswerWouldBlockThenZeroAfterThePeerCloses) {
  nettest::ConnectedPair pair = connectLoopbackPair();
  char byte = 0;
  // With nothing queued, a non-blocking read fails with would-block instead of waiting.
  EXPECT_EQ(kSocketError, recvSocket(pair.client.get(), &byte, 1));
  EXPECT_EQ(kWsaEWouldBlock, wsaGetLastError());

  // Shutting down only the server's sending side delivers end of stream, which the client reads as
  // 0 bytes.
  ASSERT_EQ(0, shutdownSocket(pair.server.get(), kSdSend));
  ASSERT_TRUE(waitFor(pair.client.get(), true, false, false).readable);
  EXPECT_EQ(0, recvSocket(pair.client.get(), &byte, 1));
}

TEST(SocketCallsTest, ConnectionRefusedIsWsaeconnrefused) {
  // A bound port without a listener answers with a reset.
  nettest::BoundSocket closedPort = bindLoopback(kAfInet, kSockStream, false);
  SocketHandle client = createSocket(kAfInet, kSockStream);
  // A result of 0 would mean the connection was made at once, which is impossible with no
  // listener.
  if (connectSocket(client.get(), closedPort.address) == 0) {
    FAIL() << "connected to a port without listener";
  }
  int error = wsaGetLastError();
  // Either path must end with the refusal in error: an immediate failure is checked as it stands,
  // and a deferred one is fetched from SO_ERROR into error below.
  if (error == kWsaEWouldBlock) {
    // Refusal arrives later: the socket turns up in the exceptional set (where WinSock
    // reports it) and the writable set (where Linux does), and SO_ERROR holds the reason.
    const nettest::Readiness readiness = waitFor(client.get(), false, true, true);
    EXPECT_TRUE(readiness.exceptional);
    EXPECT_TRUE(readiness.writable);
    ASSERT_EQ(0, getSocketOption(client.get(), SocketOption::Error, error));
    SocketAddress peer;
    // After a failed connect there is no peer, so getPeerName reports not connected.
    EXPECT_EQ(kSocketError, getPeerName(client.get(), peer));
    EXPECT_EQ(kWsaENotConn, wsaGetLastError());
  }
  EXPECT_EQ(kWsaEConnRefused, error);
}

TEST(SocketCallsTest, UdpRoundTripWithSendToAndRecvFrom) {
  nettest::BoundSocket server = bindLoopback(kAfInet, kSockDgram);
  nettest::BoundSocket client = bindLoopback(kAfInet, kSockDgram);
  const std::string ping = "0123456789abcdef";
  ASSERT_EQ(16, sendToSocket(client.handle.get(), ping.data(), 16, server.address));

  ASSERT_TRUE(waitFor(server.handle.get(), true, false, false).readable);
  std::array<char, 64> buffer{};
  SocketAddress from;
  ASSERT_EQ(16, recvFromSocket(server.handle.get(), buffer.data(), static_cast<int>(buffer.size()), &from));
  EXPECT_EQ(ping, std::string(buffer.data(), 16));
  // recvFromSocket fills from with the sender's bound address, which is then used to answer.
  EXPECT_EQ(client.address, from);

  ASSERT_EQ(16, sendToSocket(server.handle.get(), buffer.data(), 16, from));
  ASSERT_TRUE(waitFor(client.handle.get(), true, false, false).readable);
  // A null source pointer is accepted when the caller does not need the sender.
  EXPECT_EQ(16, recvFromSocket(client.handle.get(), buffer.data(), static_cast<int>(buffer.size()), nullptr));
}

TEST(SocketCallsTest, DatagramLongerThanTheBufferAnswersMsgSize) {
  nettest::BoundSocket server = bindLoopback(kAfInet, kSockDgram);
  SocketHandle client = createSocket(kAfInet, kSockDgram);
  ASSERT_EQ(0, connectSocket(client.get(), server.address));
  ASSERT_EQ(10, sendSocket(client.get(), "abcdefghij", 10));
  ASSERT_TRUE(waitFor(server.handle.get(), true, false, false).readable);

  char buffer[4] = {};
  // A 10-byte datagram read into 4 bytes fails with message-size, yet the first 4 bytes are still
  // copied into the buffer.
  EXPECT_EQ(kSocketError, recvSocket(server.handle.get(), buffer, 4));
  EXPECT_EQ(kWsaEMsgSize, wsaGetLastError());
  EXPECT_EQ("abcd", std::string(buffer, 4));
  // The rest of that datagram is gone, as on WinSock.
  EXPECT_EQ(kSocketError, recvSocket(server.handle.get(), buffer, 4));
  EXPECT_EQ(kWsaEWouldBlock, wsaGetLastError());
}

TEST(SocketCallsTest, UdpPortUnreachableReadsAsConnectionReset) {
  // A UDP port that was free a moment ago; nothing listens there any more. On an
  // address of its own: on 127.0.0.1 another test's socket may take the port.
  SocketAddress deadPort = SocketAddress::fromIpv4(nettest::ipv4Bytes(127, 0, 213, 6), 0);
  {
    SocketHandle probe = createSocket(kAfInet, kSockDgram);
    // Binding to port 0 lets the kernel choose a free port, and getSockName then writes the chosen
    // port back into deadPort.
    ASSERT_EQ(0, bindSocket(probe.get(), deadPort)) << wsaGetLastError();
    ASSERT_EQ(0, getSockName(probe.get(), deadPort)) << wsaGetLastError();
  }
  SocketHandle client = createSocket(kAfInet, kSockDgram);
  // The probe was closed at the end of the block, so the connected client sends to a port with
  // nothing bound.
  ASSERT_EQ(0, connectSocket(client.get(), deadPort));
  ASSERT_EQ(4, sendSocket(client.get(), "ping", 4));
  // The last argument bounds the wait; a stack that never reports the ICMP error leaves the socket
  // unreadable, and the test is skipped.
  if (!waitFor(client.get(), true, false, false, 2).readable) {
    GTEST_SKIP() << "this network stack reports no ICMP errors on loopback";
  }
  char buffer[16];
  // The port-unreachable error surfaces on the next read as a connection reset.
  EXPECT_EQ(kSocketError, recvSocket(client.get(), buffer, sizeof buffer));
  EXPECT_EQ(kWsaEConnReset, wsaGetLastError());
}

TEST(SocketCallsTest, BindToATakenPortAnswersAddrInUse) {
  nettest::BoundSocket taken = bindLoopback(kAfInet, kSockStream);
  SocketHandle second = createSocket(kAfInet, kSockStream);
  // A second bind to an address already bound fails even though the first socket is not listening.
  EXPECT_EQ(kSocketError, bindSocket(second.get(), taken.address));
  EXPECT_EQ(kWsaEAddrInUse, wsaGetLastError());
}

TEST(SocketCallsTest, BadHandlesAndArguments) {
  char byte = 0;
  struct Case {
    const char* name;
    std::function<int()> call;
    int error;
  } cases[] = {
      {"closesocket(-1)", [] { return closeSocket(kInvalidSocket); }, kWsaENotSock},
      {"recv on -1", [&] { return recvSocket(kInvalidSocket, &byte, 1); }, kWsaENotSock},
      {"send with negative length", [&] { return sendSocket(kInvalidSocket, &byte, -1); }, kWsaEInval},
      {"recv into null", [] { return recvSocket(kInvalidSocket, nullptr, 1); }, kWsaEFault},
      {"shutdown how 3", [] { return shutdownSocket(kInvalidSocket, 3); }, kWsaEInval},
      {"connect to family 0", [] { return connectSocket(kInvalidSocket, SocketAddress{}); }, kWsaEAfNoSupport},
      {"getpeername on -1", [] { SocketAddress a; return getPeerName(kInvalidSocket, a); }, kWsaENotSock},
  };
  for (const Case& c : cases) {
    wsaSetLastError(0);
    // Each call must fail with kSocketError and leave exactly the listed error.
    EXPECT_EQ(kSocketError, c.call()) << c.name;
    EXPECT_EQ(c.error, wsaGetLastError()) << c.name;
  }
}

TEST(SocketCallsTest, SendAfterThePeerResetIsConnReset) {
  nettest::ConnectedPair pair = connectLoopbackPair();
  // Closing with unread data (or linger 0) makes the kernel answer with a reset.
  ASSERT_EQ(0, setSocketLinger(pair.server.get(), Linger{true, 0}));
  // Resetting the handle closes the server socket at this point.
  pair.server.reset();
  // The incoming reset makes the client readable, so the send below runs only after the reset has
  // arrived.
  ASSERT_TRUE(waitFor(pair.client.get(), true, false, false).readable);
  char byte = 'x';
  int result = sendSocket(pair.client.get(), &byte, 1);
  if (result == 1) {  // a stack may take the first byte before it notices the reset
    result = sendSocket(pair.client.get(), &byte, 1);
  }
  EXPECT_EQ(kSocketError, result);
  EXPECT_EQ(kWsaEConnReset, wsaGetLastError());
}

TEST(SocketCallsTest, SocketHandleClosesAndReleases) {
  SocketHandle handle = createSocket(kAfInet, kSockStream);
  const Socket raw = handle.get();
  SocketHandle moved = std::move(handle);
  // Moving leaves the source handle invalid and hands the same descriptor to the new handle.
  EXPECT_FALSE(handle.isValid());
  EXPECT_EQ(raw, moved.get());
  EXPECT_EQ(0, moved.close());
  EXPECT_FALSE(moved.isValid());
  // fcntl failing on the old descriptor shows that close() really closed it.
  EXPECT_EQ(-1, ::fcntl(raw, F_GETFD));

  SocketHandle kept = createSocket(kAfInet, kSockStream);
  // release() gives up ownership without closing, so the caller must close the returned
  // descriptor.
  const Socket released = kept.release();
  EXPECT_FALSE(kept.isValid());
  EXPECT_NE(-1, ::fcntl(released, F_GETFD));
  EXPECT_EQ(0, closeSocket(released));
}

TEST(SocketCallsTest, SilentCloseKeepsTheLastError) {
  wsaSetLastError(kWsaEConnRefused);
  {
    SocketHandle handle = createSocket(kAfInet, kSockStream);
    ::close(handle.get());  // the destructor's close now fails
  }
  // The destructor's failed close does not overwrite the error set before it.
  EXPECT_EQ(kWsaEConnRefused, wsaGetLastError());
}

TEST(SocketCallsTest, Ipv6LoopbackConnectsAndIsIpv6Only) {
  if (!nettest::hasIpv6Loopback()) {
    GTEST_SKIP() << "no IPv6 loopback";
  }
  nettest::ConnectedPair pair = connectLoopbackPair(kAfInet6);
  ASSERT_TRUE(pair.server.isValid());
  SocketAddress peer;
  ASSERT_EQ(0, getPeerName(pair.client.get(), peer));
  EXPECT_EQ(kAfInet6, peer.family());
  // 28 is the size of the IPv6 sockaddr in this layout.
  EXPECT_EQ(28, peer.length());
  // The peer is the IPv6 loopback address at the server's port.
  EXPECT_EQ(loopbackAddress(kAfInet6, peer.port()), peer);

  // As on Windows, an IPv6 socket does not take IPv4 traffic.
  int v6only = 0;
  socklen_t length = sizeof v6only;
  // The option is read straight from the kernel so the check does not depend on the wrappers under
  // test.
  ASSERT_EQ(0, ::getsockopt(pair.client.get(), IPPROTO_IPV6, IPV6_V6ONLY, &v6only, &length));
  EXPECT_EQ(1, v6only);
}

TEST(SocketCallsTest, SetNonBlockingSwitchesBothWays) {
  SocketHandle socket = createSocket(kAfInet, kSockStream);
  ASSERT_EQ(0, setNonBlocking(socket.get(), false));
  EXPECT_EQ(0, ::fcntl(socket.get(), F_GETFL) & O_NONBLOCK);
  ASSERT_EQ(0, setNonBlocking(socket.get(), true));
  EXPECT_NE(0, ::fcntl(socket.get(), F_GETFL) & O_NONBLOCK);
  // An invalid handle fails with not-a-socket instead of changing any flags.
  EXPECT_EQ(kSocketError, setNonBlocking(kInvalidSocket, true));
  EXPECT_EQ(kWsaENotSock, wsaGetLastError());
}

}  // namespace
}  // namespace platform::net
