/*
 * Checks that SocketAddress keeps the WinSock sockaddr byte layout in a 128-byte buffer and
 * converts to and from native Linux sockaddr structures. The first test reads the raw bytes of
 * IPv4 and IPv6 addresses. The second covers a cleared address. The third makes round trips
 * through NativeSocketAddress, including the failing cases.
 */
#include "platform/net/SocketAddress.h"

#include <netinet/in.h>

#include <cstring>

#include <gtest/gtest.h>

#include "platform/net/NativeSocketAddress.h"
#include "platform/net/WinSockTypes.h"
#include "tests/platform/net/LoopbackSockets.h"

namespace platform::net {
namespace {

TEST(SocketAddressTest, KeepsTheWindowsStorageLayout) {
  static_assert(sizeof(SocketAddress) == 128);
  // Bytes 0 and 1 hold the family as a little-endian 16-bit word, followed by the port in network
  // order and then the address bytes.
  const SocketAddress ipv4 = SocketAddress::fromIpv4(nettest::ipv4Bytes(192, 0, 2, 33), 443);
  const std::uint8_t* bytes = ipv4.data();
  EXPECT_EQ(2, bytes[0] | (bytes[1] << 8));
  EXPECT_EQ(0x01, bytes[2]);  // 443 big-endian
  EXPECT_EQ(0xBB, bytes[3]);
  EXPECT_EQ((std::array<std::uint8_t, 4>{192, 0, 2, 33}), (std::array<std::uint8_t, 4>{bytes[4], bytes[5], bytes[6], bytes[7]}));
  // Every byte after the 4 IPv4 address bytes stays zero, up to the full 128.
  for (std::size_t i = 8; i < SocketAddress::kSize; ++i) {
    ASSERT_EQ(0, bytes[i]) << i;
  }
  // 16 is the size of an IPv4 sockaddr_in, not the 128-byte storage.
  EXPECT_EQ(16, ipv4.length());
  EXPECT_EQ(443, ipv4.port());

  SocketAddress::Ipv6Bytes loopback{};
  loopback[15] = 1;
  const SocketAddress ipv6 = SocketAddress::fromIpv6(loopback, 8080, 7);
  const std::uint8_t* six = ipv6.data();
  // Family 23 marks IPv6 in this layout, and port 8080 is stored as 0x1F 0x90.
  EXPECT_EQ(23, six[0] | (six[1] << 8));
  EXPECT_EQ(0x1F, six[2]);
  EXPECT_EQ(0x90, six[3]);
  // The 16 address bytes begin at offset 8, after the family, the port and the 4-byte flow info,
  // so ::1 puts its 1 at offset 23.
  EXPECT_EQ(1, six[8 + 15]);
  EXPECT_EQ(7u, ipv6.scopeId());
  EXPECT_EQ(28, ipv6.length());
  EXPECT_EQ(loopback, ipv6.ipv6());
  // Asking an IPv6 address for its IPv4 value gives 0.
  EXPECT_EQ(0u, ipv6.ipv4());
}

TEST(SocketAddressTest, UnknownFamilyHasNoPortAndFullLength) {
  SocketAddress address = SocketAddress::fromIpv4(nettest::ipv4Bytes(10, 0, 0, 1), 80);
  // Once cleared, the family is 0, which has no port, so length() falls back to the whole storage.
  address.clear();
  EXPECT_EQ(0, address.family());
  EXPECT_EQ(0, address.port());
  EXPECT_EQ(128, address.length());
}

TEST(SocketAddressTest, MapsFamily23ToAfInet6AtTheEdge) {
  SocketAddress::Ipv6Bytes bytes{0x20, 0x01, 0x0d, 0xb8};
  bytes[15] = 0x42;
  const SocketAddress ipv6 = SocketAddress::fromIpv6(bytes, 443, 3);
  NativeSocketAddress native;
  ASSERT_TRUE(toNativeAddress(ipv6, native));
  EXPECT_EQ(sizeof(sockaddr_in6), native.length);
  sockaddr_in6 in6{};
  // Copying into a real sockaddr_in6 avoids reading the storage through a pointer of another type.
  std::memcpy(&in6, &native.storage, sizeof in6);
  EXPECT_EQ(AF_INET6, in6.sin6_family);
  EXPECT_EQ(htons(443), in6.sin6_port);
  EXPECT_EQ(3u, in6.sin6_scope_id);
  EXPECT_EQ(0, std::memcmp(&in6.sin6_addr, bytes.data(), 16));

  SocketAddress back;
  ASSERT_TRUE(fromNativeAddress(native.get(), native.length, back));
  EXPECT_EQ(ipv6, back);

  const SocketAddress ipv4 = SocketAddress::fromIpv4(nettest::ipv4Bytes(127, 0, 0, 1), 80);
  ASSERT_TRUE(toNativeAddress(ipv4, native));
  ASSERT_TRUE(fromNativeAddress(native.get(), native.length, back));
  EXPECT_EQ(ipv4, back);

  EXPECT_FALSE(toNativeAddress(SocketAddress{}, native));
  // A length of 8 is shorter than any sockaddr of that family, so the conversion fails and resets
  // back to an empty address, even though it held the IPv4 value.
  EXPECT_FALSE(fromNativeAddress(native.get(), 8, back)) << "too short for its family";
  EXPECT_EQ(SocketAddress{}, back);
}

}  // namespace
}  // namespace platform::net
