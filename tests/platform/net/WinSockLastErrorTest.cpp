/*
 * Checks that the WinSock last-error value is held per thread and left alone by successful calls,
 * and that startup is counted so that each successful startup needs its own cleanup.
 */
#include "platform/net/WinSockLastError.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/net/SocketCalls.h"
#include "platform/net/WinSockErrors.h"
#include "platform/net/WinSockStartup.h"

namespace platform::net {
namespace {

// A fresh thread starts with zero, and its own failing closeSocket must not reach the main
// thread's value.
TEST(WinSockLastErrorTest, IsKeptPerThread) {
  wsaSetLastError(kWsaEConnRefused);
  int otherThreadError = -1;
  std::thread other([&] {
    otherThreadError = wsaGetLastError();
    closeSocket(kInvalidSocket);
  });
  other.join();
  EXPECT_EQ(0, otherThreadError);
  EXPECT_EQ(kWsaEConnRefused, wsaGetLastError());
}

TEST(WinSockLastErrorTest, SuccessLeavesTheLastErrorAlone) {
  wsaSetLastError(kWsaETimedOut);
  SocketHandle socket = createSocket(kAfInet, kSockStream);
  ASSERT_TRUE(socket.isValid());
  EXPECT_EQ(kWsaETimedOut, wsaGetLastError());
}

TEST(WinSockStartupTest, CountsStartupsAndRefusesOldVersions) {
  EXPECT_EQ(kWsaVerNotSupported, wsaStartup(0x0100));  // 0.1
  EXPECT_EQ(0, wsaStartup(0x0101));                    // 1.1, as the runtime asks
  EXPECT_EQ(0, wsaStartup(0x0202));
  EXPECT_EQ(0, wsaCleanup());
  EXPECT_EQ(0, wsaCleanup());
  // Two successful startups balance two cleanups, so this third cleanup fails and records
  // not-initialised as the last error.
  EXPECT_EQ(kSocketError, wsaCleanup());
  EXPECT_EQ(kWsaNotInitialised, wsaGetLastError());
}

}  // namespace
}  // namespace platform::net
