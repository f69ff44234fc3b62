#pragma once
// A WinSock fd_set: up to 64 socket handles, counted by entry rather than indexed by
// descriptor value (a Linux fd_set ends at descriptor 1023 and cannot be bounded by count).

#include <array>
#include <cstddef>

#include "platform/net/WinSockTypes.h"

namespace platform::net {

class SocketSet {
 public:
  // FD_SETSIZE of WinSock.
  static constexpr std::size_t kCapacity = 64;

  // FD_SET: true when the socket is in the set afterwards (already there or added);
  // false when the set is full and the socket is not in it.
  bool add(Socket socket);
  // FD_CLR.
  void remove(Socket socket);
  // FD_ISSET.
  bool contains(Socket socket) const;
  // FD_ZERO.
  void clear() { _count = 0; }

  std::size_t size() const { return _count; }
  bool empty() const { return _count == 0; }
  bool full() const { return _count == kCapacity; }

  const Socket* begin() const { return _sockets.data(); }
  const Socket* end() const { return _sockets.data() + _count; }

 private:
  std::array<Socket, kCapacity> _sockets{};
  std::size_t _count = 0;
};

}  // namespace platform::net
