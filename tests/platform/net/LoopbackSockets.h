#pragma once
// Loopback peers for the socket stand-in's tests: listeners on free ports and
// connected pairs, built only from the stand-in's own calls.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/net/SocketAddress.h"
#include "platform/net/SocketCalls.h"
#include "platform/net/SocketSelect.h"
#include "platform/net/WinSockErrors.h"
#include "platform/net/WinSockLastError.h"

namespace platform::net::nettest {

inline std::uint32_t ipv4Bytes(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  const std::uint8_t bytes[4] = {a, b, c, d};
  std::uint32_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

inline SocketAddress loopbackAddress(int family, std::uint16_t port) {
  if (family == kAfInet6) {
    SocketAddress::Ipv6Bytes bytes{};
    bytes[15] = 1;
    return SocketAddress::fromIpv6(bytes, port);
  }
  return SocketAddress::fromIpv4(ipv4Bytes(127, 0, 0, 1), port);
}

// Whether ::1 can be bound here (some containers have no IPv6 loopback).
inline bool hasIpv6Loopback() {
  SocketHandle probe = createSocket(kAfInet6, kSockStream);
  return probe && bindSocket(probe.get(), loopbackAddress(kAfInet6, 0)) == 0;
}

// A socket bound to a free loopback port (listening for streams).
struct BoundSocket {
  SocketHandle handle;
  SocketAddress address;
};

inline BoundSocket bindLoopback(int family, int type, bool listen = true) {
  BoundSocket bound{createSocket(family, type), {}};
  EXPECT_TRUE(bound.handle.isValid()) << wsaGetLastError();
  EXPECT_EQ(0, bindSocket(bound.handle.get(), loopbackAddress(family, 0))) << wsaGetLastError();
  if (listen && type == kSockStream) {
    EXPECT_EQ(0, listenSocket(bound.handle.get(), 16)) << wsaGetLastError();
  }
  EXPECT_EQ(0, getSockName(bound.handle.get(), bound.address)) << wsaGetLastError();
  return bound;
}

// Waits (at most 10 s, so a fault fails instead of hanging) until socket is in the
// ready sets asked for; returns selectSockets' answer and leaves the ready sets.
struct Readiness {
  int count = 0;
  bool readable = false;
  bool writable = false;
  bool exceptional = false;
};

inline Readiness waitFor(Socket socket, bool read, bool write, bool except, long seconds = 10) {
  SocketSet readSet, writeSet, exceptSet;
  if (read) readSet.add(socket);
  if (write) writeSet.add(socket);
  if (except) exceptSet.add(socket);
  TimeValue timeout{seconds, 0};
  Readiness readiness;
  readiness.count = selectSockets(&readSet, &writeSet, &exceptSet, &timeout);
  readiness.readable = readSet.contains(socket);
  readiness.writable = writeSet.contains(socket);
  readiness.exceptional = exceptSet.contains(socket);
  return readiness;
}

// A connected TCP pair over loopback: the client's connect runs non-blocking and
// completes through selectSockets.
struct ConnectedPair {
  SocketHandle client;
  SocketHandle server;
};

inline ConnectedPair connectLoopbackPair(int family = kAfInet) {
  BoundSocket listener = bindLoopback(family, kSockStream);
  ConnectedPair pair{createSocket(family, kSockStream), {}};
  const int connected = connectSocket(pair.client.get(), listener.address);
  if (connected != 0) {
    EXPECT_EQ(kWsaEWouldBlock, wsaGetLastError());
    EXPECT_TRUE(waitFor(pair.client.get(), false, true, true).writable);
  }
  EXPECT_TRUE(waitFor(listener.handle.get(), true, false, false).readable);
  pair.server = acceptSocket(listener.handle.get());
  EXPECT_TRUE(pair.server.isValid()) << wsaGetLastError();
  return pair;
}

// A listener whose queue is full: the filler's connection fills it, so that the next
// connect to its address stays in progress.
struct FullBacklogListener {
  BoundSocket listener;
  SocketHandle filler;
};

inline FullBacklogListener fullBacklogListener(int family = kAfInet) {
  FullBacklogListener full{bindLoopback(family, kSockStream, false), {}};
  EXPECT_EQ(0, listenSocket(full.listener.handle.get(), 0)) << wsaGetLastError();
  full.filler = createSocket(family, kSockStream);
  connectSocket(full.filler.get(), full.listener.address);
  EXPECT_TRUE(waitFor(full.filler.get(), false, true, true).writable);
  return full;
}

}  // namespace platform::net::nettest
