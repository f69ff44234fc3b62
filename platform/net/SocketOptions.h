#pragma once
// getsockopt()/setsockopt() for the options the socket library uses, named rather
// than numbered so that no Linux level or option number leaves platform/net.

#include "platform/net/WinSockTypes.h"

namespace platform::net {

enum class SocketOption {
  TcpNoDelay,     // TCP_NODELAY (IPPROTO_TCP): 0 or 1
  ReuseAddress,   // SO_REUSEADDR: 0 or 1 (Linux meaning: rebinding a port in TIME_WAIT)
  KeepAlive,      // SO_KEEPALIVE: 0 or 1
  SendBuffer,     // SO_SNDBUF in bytes (Linux reports twice the value set, its bookkeeping included)
  ReceiveBuffer,  // SO_RCVBUF in bytes (likewise)
  Broadcast,      // SO_BROADCAST: 0 or 1
  Error,          // SO_ERROR, read-only: the WinSock code of the pending error (0 when none);
                  // reading clears it. After a failed non-blocking connect: the reason,
                  // for example WSAECONNREFUSED (10061).
};

// getsockopt(): 0 and the value, or kSocketError (WSAENOTSOCK for a closed handle, ...).
int getSocketOption(Socket socket, SocketOption option, int& value);

// setsockopt(): 0, or kSocketError; SocketOption::Error answers WSAENOPROTOOPT (10042).
int setSocketOption(Socket socket, SocketOption option, int value);

// SO_LINGER.
struct Linger {
  bool on = false;
  int seconds = 0;
};
int getSocketLinger(Socket socket, Linger& linger);
int setSocketLinger(Socket socket, const Linger& linger);

}  // namespace platform::net
