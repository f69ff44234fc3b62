/*
 * Hands the raw socket between owners by swapping kInvalidSocket in its place, and routes every
 * close through closeSocket, so a moved-from or released handle has nothing left to close when it
 * is destroyed.
 */
#include "platform/net/SocketHandle.h"

#include <utility>

#include "platform/net/SocketCalls.h"
#include "platform/net/WinSockLastError.h"

namespace platform::net {

SocketHandle::~SocketHandle() { reset(); }

SocketHandle::SocketHandle(SocketHandle&& other) noexcept : _socket(other.release()) {}

SocketHandle& SocketHandle::operator=(SocketHandle&& other) noexcept {
  if (this != &other) {
    reset(other.release());
  }
  return *this;
}

// std::exchange leaves this handle invalid before handing back the old value, so the destructor's
// later reset sees kInvalidSocket and closes nothing.
Socket SocketHandle::release() { return std::exchange(_socket, kInvalidSocket); }

int SocketHandle::close() {
  const Socket socket = release();
  return socket == kInvalidSocket ? 0 : closeSocket(socket);
}

void SocketHandle::reset(Socket socket) {
  const Socket previous = std::exchange(_socket, socket);
  if (previous != kInvalidSocket) {
    // A silent close must not overwrite the error a caller is about to report.
    const int lastError = wsaGetLastError();
    closeSocket(previous);
    wsaSetLastError(lastError);
  }
}

}  // namespace platform::net
