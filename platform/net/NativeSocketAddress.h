#pragma once
// Inside platform/net only: the Linux side of SocketAddress and of the family
// number 23. Nothing outside this folder includes it.

#include <sys/socket.h>

#include "platform/net/SocketAddress.h"

namespace platform::net {

struct NativeSocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;

  sockaddr* get() { return reinterpret_cast<sockaddr*>(&storage); }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// AF_INET/AF_INET6 for the WinSock family 2/23 (AF_UNSPEC for 0), -1 for another.
int nativeFamilyFromWinSock(int family);

// 2/23 for AF_INET/AF_INET6, -1 for another family.
int winSockFamilyFromNative(int family);

// Fills native from a family-2 or family-23 address; false for any other family.
bool toNativeAddress(const SocketAddress& address, NativeSocketAddress& native);

// Fills address from an AF_INET/AF_INET6 sockaddr of at least its full size;
// false (and address cleared) otherwise.
bool fromNativeAddress(const sockaddr* native, socklen_t length, SocketAddress& address);

}  // namespace platform::net
