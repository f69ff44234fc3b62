/*
 * Converts between SocketAddress, with its WinSock family numbers 0, 2 and 23, and Linux sockaddr
 * structures. Address bytes stay in network byte order on both sides; only ports are swapped with
 * htons/ntohs, and IPv6 scope ids are carried across unchanged.
 */
#include "platform/net/NativeSocketAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "platform/net/WinSockTypes.h"

namespace platform::net {

int nativeFamilyFromWinSock(int family) {
  switch (family) {
    case kAfUnspec: return AF_UNSPEC;
    case kAfInet: return AF_INET;
    case kAfInet6: return AF_INET6;
    default: return -1;
  }
}

// AF_UNSPEC maps back to -1, not to 0.
int winSockFamilyFromNative(int family) {
  switch (family) {
    case AF_INET: return kAfInet;
    case AF_INET6: return kAfInet6;
    default: return -1;
  }
}

bool toNativeAddress(const SocketAddress& address, NativeSocketAddress& native) {
  // Reset first, so on false native is all zero with length 0.
  native = NativeSocketAddress{};
  if (address.family() == kAfInet) {
    sockaddr_in ipv4{};
    ipv4.sin_family = AF_INET;
    ipv4.sin_port = htons(address.port());
    const std::uint32_t bytes = address.ipv4();
    std::memcpy(&ipv4.sin_addr, &bytes, sizeof bytes);
    std::memcpy(&native.storage, &ipv4, sizeof ipv4);
    native.length = sizeof ipv4;
    return true;
  }
  if (address.family() == kAfInet6) {
    sockaddr_in6 ipv6{};
    ipv6.sin6_family = AF_INET6;
    ipv6.sin6_port = htons(address.port());
    const SocketAddress::Ipv6Bytes bytes = address.ipv6();
    std::memcpy(&ipv6.sin6_addr, bytes.data(), bytes.size());
    ipv6.sin6_scope_id = address.scopeId();
    std::memcpy(&native.storage, &ipv6, sizeof ipv6);
    native.length = sizeof ipv6;
    return true;
  }
  return false;
}

bool fromNativeAddress(const sockaddr* native, socklen_t length, SocketAddress& address) {
  // Cleared first, so every false leaves an empty address.
  address.clear();
  if (native == nullptr) {
    return false;
  }
  // The length must cover the whole structure: an AF_INET6 address given with the 16 bytes of a
  // sockaddr_in is rejected, since sockaddr_in6 needs 28. Copying into a local struct reads the
  // caller's bytes without relying on their alignment.
  if (native->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    sockaddr_in ipv4{};
    std::memcpy(&ipv4, native, sizeof ipv4);
    std::uint32_t bytes = 0;
    std::memcpy(&bytes, &ipv4.sin_addr, sizeof bytes);
    address.setIpv4(bytes, ntohs(ipv4.sin_port));
    return true;
  }
  if (native->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    sockaddr_in6 ipv6{};
    std::memcpy(&ipv6, native, sizeof ipv6);
    SocketAddress::Ipv6Bytes bytes{};
    std::memcpy(bytes.data(), &ipv6.sin6_addr, bytes.size());
    address.setIpv6(bytes, ntohs(ipv6.sin6_port), ipv6.sin6_scope_id);
    return true;
  }
  return false;
}

}  // namespace platform::net
