/*
 * Tests SocketSet, a WinSock-style set that holds at most 64 sockets in insertion order, and
 * selectSockets, which waits on up to three such sets. On success selectSockets rewrites each set
 * to hold only its ready sockets and returns the number of ready pairs. The test loops therefore
 * copy the wanted sets back in before every call. Real loopback sockets, from bindLoopback and
 * connectLoopbackPair, supply the readiness, including descriptors beyond the Linux fd_set limit.
 */
#include "platform/net/SocketSelect.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/net/LoopbackSockets.h"

namespace platform::net {
namespace {

using nettest::bindLoopback;
using nettest::connectLoopbackPair;
using nettest::waitFor;

TEST(SocketSetTest, HoldsAtMost64SocketsCountedByEntry) {
  SocketSet set;
  // The values 5000 to 5063 are not open descriptors: the set counts entries and does not look at
  // the numbers.
  for (Socket socket = 5000; socket < 5064; ++socket) {
    ASSERT_TRUE(set.add(socket));
  }
  EXPECT_TRUE(set.full());
  // Adding a member again succeeds without taking a new slot.
  EXPECT_TRUE(set.add(5010)) << "a socket already in the set stays in it";
  EXPECT_FALSE(set.add(3)) << "the 65th is refused, whatever its value";
  EXPECT_FALSE(set.contains(3));
  EXPECT_EQ(64u, set.size());

  set.remove(5010);
  EXPECT_FALSE(set.contains(5010));
  // Removing one entry frees one slot, and the new socket goes to the end while the others keep
  // their order.
  EXPECT_TRUE(set.add(3));
  EXPECT_EQ(5000, *set.begin());
  EXPECT_EQ(3, *(set.end() - 1));
  set.clear();
  EXPECT_TRUE(set.empty());
}

TEST(SocketSelectTest, WaitsOn64SocketsAndReportsTheReadyOnes) {
  std::vector<nettest::BoundSocket> receivers;
  SocketSet readSet;
  for (int i = 0; i < 64; ++i) {
    receivers.push_back(bindLoopback(kAfInet, kSockDgram));
    ASSERT_TRUE(readSet.add(receivers.back().handle.get()));
  }
  nettest::BoundSocket extra = bindLoopback(kAfInet, kSockDgram);
  // The 65th socket does not fit, so its datagram sent below must not show up in the result.
  EXPECT_FALSE(readSet.add(extra.handle.get()));

  // Datagrams to every other receiver, and to the one that did not fit.
  SocketHandle sender = createSocket(kAfInet, kSockDgram);
  // Datagrams go only to even indices, 32 of them.
  for (int i = 0; i < 64; i += 2) {
    ASSERT_EQ(1, sendToSocket(sender.get(), "x", 1, receivers[static_cast<std::size_t>(i)].address));
  }
  ASSERT_EQ(1, sendToSocket(sender.get(), "x", 1, extra.address));

  // Loopback delivery is immediate, but wait until all 32 are seen to stay robust.
  int ready = 0;
  SocketSet result;
  for (int attempt = 0; attempt < 100 && ready < 32; ++attempt) {
    // The result is refilled from readSet before each call because a call leaves only the ready
    // sockets in it.
    result = readSet;
    TimeValue timeout{1, 0};
    ready = selectSockets(&result, nullptr, nullptr, &timeout);
    ASSERT_GE(ready, 0) << wsaGetLastError();
  }
  EXPECT_EQ(32, ready);
  EXPECT_EQ(32u, result.size());
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(i % 2 == 0, result.contains(receivers[static_cast<std::size_t>(i)].handle.get())) << i;
  }
}

TEST(SocketSelectTest, WaitsOnThreeFullSetsOfDistinctSockets) {
  // 192 sockets in one wait: every set at its limit, none shared between sets.
  std::vector<nettest::BoundSocket> sockets;
  SocketSet sets[3];
  for (SocketSet& set : sets) {
    for (int i = 0; i < 64; ++i) {
      sockets.push_back(bindLoopback(kAfInet, kSockDgram));
      ASSERT_TRUE(set.add(sockets.back().handle.get()));
    }
  }
  SocketHandle sender = createSocket(kAfInet, kSockDgram);
  for (std::size_t i = 0; i < 64; i += 2) {
    ASSERT_EQ(1, sendToSocket(sender.get(), "x", 1, sockets[i].address));
  }

  int ready = 0;
  SocketSet readable, writable, exceptional;
  // 32 receivers in the first set are readable, and all 64 UDP sockets in the writable set count
  // as writable, giving 96.
  for (int attempt = 0; attempt < 100 && ready < 32 + 64; ++attempt) {
    readable = sets[0];
    writable = sets[1];
    exceptional = sets[2];
    TimeValue timeout{1, 0};
    ready = selectSockets(&readable, &writable, &exceptional, &timeout);
    ASSERT_GE(ready, 0) << wsaGetLastError();
  }
  EXPECT_EQ(32 + 64, ready);
  for (std::size_t i = 0; i < 64; ++i) {
    EXPECT_EQ(i % 2 == 0, readable.contains(sockets[i].handle.get())) << i;
  }
  EXPECT_EQ(64u, writable.size());
  // With no errors pending, the exceptional set comes back empty.
  EXPECT_TRUE(exceptional.empty());
}

TEST(SocketSelectTest, TimeOutAnswersZeroAndEmptiesTheSets) {
  nettest::ConnectedPair pair = connectLoopbackPair();
  SocketSet readSet;
  readSet.add(pair.client.get());
  SocketSet exceptSet = readSet;
  TimeValue timeout{0, 20'000};
  // On timeout the result is 0 and every set passed in is emptied.
  EXPECT_EQ(0, selectSockets(&readSet, nullptr, &exceptSet, &timeout));
  EXPECT_TRUE(readSet.empty());
  EXPECT_TRUE(exceptSet.empty());

  // A zero time value looks once.
  readSet.add(pair.client.get());
  TimeValue noWait{0, 0};
  EXPECT_EQ(0, selectSockets(&readSet, nullptr, nullptr, &noWait));
}

TEST(SocketSelectTest, CountsOneReadyPairPerSet) {
  nettest::ConnectedPair pair = connectLoopbackPair();
  ASSERT_EQ(1, sendSocket(pair.server.get(), "x", 1));
  const nettest::Readiness readiness = waitFor(pair.client.get(), true, true, true);
  // The count is per socket and set, so one socket both readable and writable counts 2.
  EXPECT_EQ(2, readiness.count);
  EXPECT_TRUE(readiness.readable);
  EXPECT_TRUE(readiness.writable);
  EXPECT_FALSE(readiness.exceptional);
}

TEST(SocketSelectTest, ReportsAListenerReadableWhenAConnectionWaits) {
  nettest::BoundSocket listener = bindLoopback(kAfInet, kSockStream);
  SocketHandle client = createSocket(kAfInet, kSockStream);
  // The result is ignored: on a non-blocking socket the connect may still be under way, and the
  // pending connection is what makes the listener readable.
  connectSocket(client.get(), listener.address);
  EXPECT_TRUE(waitFor(listener.handle.get(), true, false, false).readable);
}

TEST(SocketSelectTest, RefusesEmptySetsBadTimeoutsAndBadHandles) {
  SocketSet empty;
  TimeValue timeout{0, 0};
  // With every set empty there is nothing to wait on, so the call is refused instead of acting as
  // a sleep.
  EXPECT_EQ(kSocketError, selectSockets(&empty, nullptr, nullptr, &timeout));
  EXPECT_EQ(kWsaEInval, wsaGetLastError());

  nettest::BoundSocket bound = bindLoopback(kAfInet, kSockDgram);
  SocketSet readSet;
  readSet.add(bound.handle.get());
  TimeValue negative{-1, 0};
  // A negative timeout is rejected before any waiting.
  EXPECT_EQ(kSocketError, selectSockets(&readSet, nullptr, nullptr, &negative));
  EXPECT_EQ(kWsaEInval, wsaGetLastError());

  readSet.add(kInvalidSocket);
  EXPECT_EQ(kSocketError, selectSockets(&readSet, nullptr, nullptr, &timeout));
  EXPECT_EQ(kWsaENotSock, wsaGetLastError());
  // On failure the sets are not rewritten, so both entries remain.
  EXPECT_EQ(2u, readSet.size()) << "sets stay as they were on failure";

  // A descriptor that was closed.
  SocketHandle closed = createSocket(kAfInet, kSockDgram);
  const Socket stale = closed.get();
  // After reset the number in stale is no longer an open descriptor, which must be reported as
  // not-a-socket.
  closed.reset();
  SocketSet staleSet;
  staleSet.add(stale);
  EXPECT_EQ(kSocketError, selectSockets(&staleSet, nullptr, nullptr, &timeout));
  EXPECT_EQ(kWsaENotSock, wsaGetLastError());
}

TEST(SocketSelectTest, WorksForDescriptorsBeyondTheLinuxFdSetLimit) {
  rlimit limit{};
  ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &limit));
  // The test needs room for a descriptor at 1500 or above, past the 1024 limit of a Linux fd_set.
  if (limit.rlim_cur <= 2000) {
    GTEST_SKIP() << "descriptor limit too low";
  }
  nettest::BoundSocket bound = bindLoopback(kAfInet, kSockDgram);
  // The duplicate shares the bound socket, so the datagram sent to that address makes the
  // high-numbered descriptor readable.
  SocketHandle high(::fcntl(bound.handle.get(), F_DUPFD_CLOEXEC, 1500));
  ASSERT_GE(high.get(), 1500);
  SocketHandle sender = createSocket(kAfInet, kSockDgram);
  ASSERT_EQ(1, sendToSocket(sender.get(), "x", 1, bound.address));
  EXPECT_TRUE(waitFor(high.get(), true, false, false).readable);
}

}  // namespace
}  // namespace platform::net
