#include "platform/net/SocketSet.h"

#include <algorithm>

namespace platform::net {

bool SocketSet::add(Socket socket) {
  if (contains(socket)) {
    return true;
  }
  if (full()) {
    return false;
  }
  _sockets[_count++] = socket;
  return true;
}

void SocketSet::remove(Socket socket) {
  Socket* last = _sockets.data() + _count;
  Socket* found = std::find(_sockets.data(), last, socket);
  if (found != last) {
    // Keep the order of the others: the scheduler walks sets in table order.
    std::move(found + 1, last, found);
    --_count;
  }
}

bool SocketSet::contains(Socket socket) const { return std::find(begin(), end(), socket) != end(); }

}  // namespace platform::net
