#pragma once
// The WinSock values that cross the stand-in's interface: the socket handle type
// and the numbers callers pass in (families, socket types, flags). They keep
// their Windows values; the Linux constants appear only inside platform/net.

#include <cstdint>

namespace platform::net {

// A socket handle (the WinSock SOCKET); on Linux the descriptor itself. Descriptor 0
// is a valid socket; only kInvalidSocket means "none".
using Socket = int;
inline constexpr Socket kInvalidSocket = -1;

// What the socket calls return on failure (SOCKET_ERROR); the reason is then
// in wsaGetLastError().
inline constexpr int kSocketError = -1;

// Address families. 23 is the Windows value of AF_INET6 (Linux uses 10).
inline constexpr int kAfUnspec = 0;
inline constexpr int kAfInet = 2;
inline constexpr int kAfInet6 = 23;

// Socket types and protocols (same numbers on both systems, still mapped at the edge).
inline constexpr int kSockStream = 1;
inline constexpr int kSockDgram = 2;
inline constexpr int kIpProtoTcp = 6;
inline constexpr int kIpProtoUdp = 17;

// shutdown() directions.
inline constexpr int kSdReceive = 0;
inline constexpr int kSdSend = 1;
inline constexpr int kSdBoth = 2;

// getaddrinfo() hint flags (Windows values; Linux numbers AI_NUMERICSERV differently).
inline constexpr int kAiPassive = 0x01;
inline constexpr int kAiCanonName = 0x02;
inline constexpr int kAiNumericHost = 0x04;
inline constexpr int kAiNumericServ = 0x08;

// getnameinfo() flags (Windows values; Linux numbers all but NI_DGRAM differently).
inline constexpr int kNiNoFqdn = 0x01;
inline constexpr int kNiNumericHost = 0x02;
inline constexpr int kNiNameReqd = 0x04;
inline constexpr int kNiNumericServ = 0x08;
inline constexpr int kNiDgram = 0x10;

// select() time value (the WinSock timeval).
struct TimeValue {
  long seconds = 0;
  long microseconds = 0;
};

}  // namespace platform::net
