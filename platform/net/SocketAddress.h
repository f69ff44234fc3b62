#pragma once
// A socket address in the Windows SOCKADDR_STORAGE layout, 128 bytes:
//   offset 0  family (16-bit, host order): 2 IPv4, 23 IPv6
//   offset 2  port (16-bit, network order)
//   offset 4  IPv4 address (family 2) / IPv6 flow info (family 23)
//   offset 8  IPv6 address, 16 bytes (family 23)
//   offset 24 IPv6 scope id (32-bit, host order)
// every other byte zero. It becomes a Linux sockaddr_in/sockaddr_in6 only inside
// the socket calls.

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform::net {

class SocketAddress {
 public:
  static constexpr std::size_t kSize = 128;
  using Ipv6Bytes = std::array<std::uint8_t, 16>;

  SocketAddress() = default;

  // ipv4 holds the four address bytes in network order (first byte lowest in memory),
  // port is in host order.
  static SocketAddress fromIpv4(std::uint32_t ipv4, std::uint16_t port);
  static SocketAddress fromIpv6(const Ipv6Bytes& ipv6, std::uint16_t port, std::uint32_t scopeId = 0);

  void setIpv4(std::uint32_t ipv4, std::uint16_t port);
  void setIpv6(const Ipv6Bytes& ipv6, std::uint16_t port, std::uint32_t scopeId = 0);
  void clear();

  int family() const;
  // Host order; 0 unless the family is 2 or 23.
  std::uint16_t port() const;
  // 0 unless the family is 2.
  std::uint32_t ipv4() const;
  // All zero unless the family is 23.
  Ipv6Bytes ipv6() const;
  std::uint32_t scopeId() const;
  // The Windows address length: 16 for IPv4, 28 for IPv6, else 128.
  int length() const;

  const std::uint8_t* data() const { return _bytes.data(); }
  std::uint8_t* data() { return _bytes.data(); }

  bool operator==(const SocketAddress&) const = default;

 private:
  void _setFamilyAndPort(int family, std::uint16_t port);

  alignas(8) std::array<std::uint8_t, kSize> _bytes{};
};

}  // namespace platform::net
