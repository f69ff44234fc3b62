#pragma once
// Sole owner of one socket handle: closes it when destroyed or reset. Move-only.

#include "platform/net/WinSockTypes.h"

namespace platform::net {

class SocketHandle {
 public:
  SocketHandle() = default;
  explicit SocketHandle(Socket socket) : _socket(socket) {}
  ~SocketHandle();

  SocketHandle(SocketHandle&& other) noexcept;
  SocketHandle& operator=(SocketHandle&& other) noexcept;
  SocketHandle(const SocketHandle&) = delete;
  SocketHandle& operator=(const SocketHandle&) = delete;

  Socket get() const { return _socket; }
  bool isValid() const { return _socket != kInvalidSocket; }
  explicit operator bool() const { return isValid(); }

  // Gives up ownership without closing; the handle becomes invalid.
  Socket release();

  // Closes the held socket (closesocket): 0, or kSocketError with the last error set.
  // The handle is invalid afterwards either way; closing an invalid handle answers 0.
  int close();

  // Closes the held socket and takes socket; a close failure is ignored and leaves
  // the last error as it was.
  void reset(Socket socket = kInvalidSocket);

 private:
  Socket _socket = kInvalidSocket;
};

}  // namespace platform::net
