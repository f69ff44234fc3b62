/*
 * Keeps an address in a fixed 128-byte array and reads and writes its fields at fixed byte offsets
 * with memcpy, so no struct layout or alignment is assumed. Every setter clears the whole array
 * first: no byte of an earlier family survives, and the defaulted equality can compare whole
 * addresses. The getters check the family and return zero for fields that family does not have.
 */
#include "platform/net/SocketAddress.h"

#include <cstring>

#include "platform/net/WinSockTypes.h"

namespace platform::net {
namespace {
constexpr std::size_t kFamilyOffset = 0;
constexpr std::size_t kPortOffset = 2;
constexpr std::size_t kIpv4Offset = 4;
constexpr std::size_t kIpv6Offset = 8;
constexpr std::size_t kScopeIdOffset = 24;
}  // namespace

SocketAddress SocketAddress::fromIpv4(std::uint32_t ipv4, std::uint16_t port) {
  SocketAddress address;
  address.setIpv4(ipv4, port);
  return address;
}

SocketAddress SocketAddress::fromIpv6(const Ipv6Bytes& ipv6, std::uint16_t port, std::uint32_t scopeId) {
  SocketAddress address;
  address.setIpv6(ipv6, port, scopeId);
  return address;
}

void SocketAddress::setIpv4(std::uint32_t ipv4, std::uint16_t port) {
  clear();
  _setFamilyAndPort(kAfInet, port);
  // ipv4 is copied as it sits in memory, so bytes already in network order land at offsets 4 to 7
  // unchanged.
  std::memcpy(_bytes.data() + kIpv4Offset, &ipv4, sizeof ipv4);
}

void SocketAddress::setIpv6(const Ipv6Bytes& ipv6, std::uint16_t port, std::uint32_t scopeId) {
  clear();
  _setFamilyAndPort(kAfInet6, port);
  std::memcpy(_bytes.data() + kIpv6Offset, ipv6.data(), ipv6.size());
  // The scope id is stored in host order; the flow info at offset 4 stays zero from clear.
  std::memcpy(_bytes.data() + kScopeIdOffset, &scopeId, sizeof scopeId);
}

void SocketAddress::clear() { _bytes.fill(0); }

int SocketAddress::family() const {
  std::uint16_t family = 0;
  // The family is read in host order, the same way _setFamilyAndPort writes it.
  std::memcpy(&family, _bytes.data() + kFamilyOffset, sizeof family);
  return family;
}

std::uint16_t SocketAddress::port() const {
  const int addressFamily = family();
  if (addressFamily != kAfInet && addressFamily != kAfInet6) {
    return 0;
  }
  // The port is stored high byte first: the bytes 0x1F 0x90 read back as 8080.
  return static_cast<std::uint16_t>((_bytes[kPortOffset] << 8) | _bytes[kPortOffset + 1]);
}

std::uint32_t SocketAddress::ipv4() const {
  std::uint32_t ipv4 = 0;
  if (family() == kAfInet) {
    std::memcpy(&ipv4, _bytes.data() + kIpv4Offset, sizeof ipv4);
  }
  return ipv4;
}

SocketAddress::Ipv6Bytes SocketAddress::ipv6() const {
  Ipv6Bytes ipv6{};
  if (family() == kAfInet6) {
    std::memcpy(ipv6.data(), _bytes.data() + kIpv6Offset, ipv6.size());
  }
  return ipv6;
}

std::uint32_t SocketAddress::scopeId() const {
  std::uint32_t scopeId = 0;
  if (family() == kAfInet6) {
    std::memcpy(&scopeId, _bytes.data() + kScopeIdOffset, sizeof scopeId);
  }
  return scopeId;
}

int SocketAddress::length() const {
  switch (family()) {
    // 16 and 28 are the Windows sockaddr_in and sockaddr_in6 sizes. A cleared address, family 0,
    // reports the full 128.
    case kAfInet: return 16;
    case kAfInet6: return 28;
    default: return static_cast<int>(kSize);
  }
}

void SocketAddress::_setFamilyAndPort(int family, std::uint16_t port) {
  const auto family16 = static_cast<std::uint16_t>(family);
  std::memcpy(_bytes.data() + kFamilyOffset, &family16, sizeof family16);
  // Writing byte by byte gives network order on any host: port 8080 stores 0x1F and then 0x90.
  _bytes[kPortOffset] = static_cast<std::uint8_t>(port >> 8);
  _bytes[kPortOffset + 1] = static_cast<std::uint8_t>(port & 0xFF);
}

}  // namespace platform::net
