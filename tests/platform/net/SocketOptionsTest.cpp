/*
 * Exercises setSocketOption, getSocketOption and the linger calls on fresh loopback-free TCP and
 * UDP sockets. Each test sets a value, reads it back and checks the WinSock error codes for
 * refused cases.
 */
#include "platform/net/SocketOptions.h"

#include <gtest/gtest.h>

#include "tests/platform/net/LoopbackSockets.h"

namespace platform::net {
namespace {

TEST(SocketOptionsTest, SetsAndReadsBackTheFlagOptions) {
  SocketHandle tcp = createSocket(kAfInet, kSockStream);
  SocketHandle udp = createSocket(kAfInet, kSockDgram);
  struct Case {
    Socket socket;
    SocketOption option;
  } cases[] = {
      {tcp.get(), SocketOption::TcpNoDelay},
      {tcp.get(), SocketOption::ReuseAddress},
      {tcp.get(), SocketOption::KeepAlive},
      {udp.get(), SocketOption::Broadcast},
  };
  // Each flag is switched on and then off; on only has to read back as nonzero, since the kernel
  // may report a value other than the 1 that was set.
  for (const Case& c : cases) {
    int value = -1;
    ASSERT_EQ(0, setSocketOption(c.socket, c.option, 1)) << static_cast<int>(c.option);
    ASSERT_EQ(0, getSocketOption(c.socket, c.option, value));
    EXPECT_NE(0, value) << static_cast<int>(c.option);
    ASSERT_EQ(0, setSocketOption(c.socket, c.option, 0));
    ASSERT_EQ(0, getSocketOption(c.socket, c.option, value));
    EXPECT_EQ(0, value) << static_cast<int>(c.option);
  }
}

TEST(SocketOptionsTest, BufferSizesGrowWhenAsked) {
  SocketHandle tcp = createSocket(kAfInet, kSockStream);
  for (SocketOption option : {SocketOption::SendBuffer, SocketOption::ReceiveBuffer}) {
    int before = 0, after = 0;
    // The size read back may differ from the size set, so the test only requires the larger
    // request to read at least 65536 and more than the smaller one.
    ASSERT_EQ(0, setSocketOption(tcp.get(), option, 8192));
    ASSERT_EQ(0, getSocketOption(tcp.get(), option, before));
    ASSERT_EQ(0, setSocketOption(tcp.get(), option, 65536));
    ASSERT_EQ(0, getSocketOption(tcp.get(), option, after));
    EXPECT_GE(after, 65536);
    EXPECT_GT(after, before);
  }
}

TEST(SocketOptionsTest, ErrorIsReadOnlyAndZeroOnAHealthySocket) {
  SocketHandle tcp = createSocket(kAfInet, kSockStream);
  int value = -1;
  ASSERT_EQ(0, getSocketOption(tcp.get(), SocketOption::Error, value));
  EXPECT_EQ(0, value);
  // Error can only be read; setting it fails with no-such-option.
  EXPECT_EQ(kSocketError, setSocketOption(tcp.get(), SocketOption::Error, 1));
  EXPECT_EQ(kWsaENoProtoOpt, wsaGetLastError());
  EXPECT_EQ(kSocketError, getSocketOption(kInvalidSocket, SocketOption::KeepAlive, value));
  EXPECT_EQ(kWsaENotSock, wsaGetLastError());
}

TEST(SocketOptionsTest, LingerIsOffUntilSet) {
  SocketHandle tcp = createSocket(kAfInet, kSockStream);
  // The starting value {true, 99} proves that getSocketLinger overwrites the struct and reports
  // linger as off on a new socket.
  Linger linger{true, 99};
  ASSERT_EQ(0, getSocketLinger(tcp.get(), linger));
  EXPECT_FALSE(linger.on);
  ASSERT_EQ(0, setSocketLinger(tcp.get(), Linger{true, 5}));
  ASSERT_EQ(0, getSocketLinger(tcp.get(), linger));
  EXPECT_TRUE(linger.on);
  EXPECT_EQ(5, linger.seconds);
  // Negative seconds are refused with invalid-argument.
  EXPECT_EQ(kSocketError, setSocketLinger(tcp.get(), Linger{true, -1}));
  EXPECT_EQ(kWsaEInval, wsaGetLastError());
}

}  // namespace
}  // namespace platform::net
