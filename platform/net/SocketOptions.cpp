/*
 * Maps each named SocketOption to its Linux level and option number and forwards reads and writes
 * to getsockopt and setsockopt, turning any failure into a WinSock code through failWithErrno.
 * Reading SocketOption::Error also translates the returned value from errno to WinSock, while
 * setting it is refused outright. SO_LINGER has its own pair of calls, since its value is a struct
 * of an on flag and seconds rather than an int.
 */
#include "platform/net/SocketOptions.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/net/WinSockErrorMap.h"
#include "platform/net/WinSockErrors.h"
#include "platform/net/WinSockLastError.h"

namespace platform::net {
namespace {

struct NativeOption {
  int level;
  int name;
};

NativeOption nativeOption(SocketOption option) {
  switch (option) {
    case SocketOption::TcpNoDelay: return {IPPROTO_TCP, TCP_NODELAY};
    case SocketOption::ReuseAddress: return {SOL_SOCKET, SO_REUSEADDR};
    case SocketOption::KeepAlive: return {SOL_SOCKET, SO_KEEPALIVE};
    case SocketOption::SendBuffer: return {SOL_SOCKET, SO_SNDBUF};
    case SocketOption::ReceiveBuffer: return {SOL_SOCKET, SO_RCVBUF};
    case SocketOption::Broadcast: return {SOL_SOCKET, SO_BROADCAST};
    case SocketOption::Error: return {SOL_SOCKET, SO_ERROR};
  }
  return {-1, -1};
}

}  // namespace

int getSocketOption(Socket socket, SocketOption option, int& value) {
  const NativeOption native = nativeOption(option);
  int nativeValue = 0;
  socklen_t length = sizeof nativeValue;
  if (::getsockopt(socket, native.level, native.name, &nativeValue, &length) != 0) {
    return failWithErrno(errno);
  }
  // The pending error is an errno value on Linux.
  value = option == SocketOption::Error ? winSockErrorFromErrno(nativeValue) : nativeValue;
  return 0;
}

int setSocketOption(Socket socket, SocketOption option, int value) {
  // Checked before the mapping, so SO_ERROR never reaches setsockopt and the caller gets
  // WSAENOPROTOOPT as WinSock answers for a read-only option.
  if (option == SocketOption::Error) {
    return failWithCode(kWsaENoProtoOpt);
  }
  const NativeOption native = nativeOption(option);
  return ::setsockopt(socket, native.level, native.name, &value, sizeof value) == 0 ? 0 : failWithErrno(errno);
}

int getSocketLinger(Socket socket, Linger& linger) {
  ::linger native{};
  socklen_t length = sizeof native;
  if (::getsockopt(socket, SOL_SOCKET, SO_LINGER, &native, &length) != 0) {
    return failWithErrno(errno);
  }
  // l_onoff may come back as any nonzero value; only zero is taken as off.
  linger.on = native.l_onoff != 0;
  linger.seconds = native.l_linger;
  return 0;
}

int setSocketLinger(Socket socket, const Linger& linger) {
  // A negative time is refused with WSAEINVAL before the kernel sees it, since l_linger is a
  // signed int and would otherwise pass through.
  if (linger.seconds < 0) {
    return failWithCode(kWsaEInval);
  }
  const ::linger native{linger.on ? 1 : 0, linger.seconds};
  return ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &native, sizeof native) == 0 ? 0 : failWithErrno(errno);
}

}  // namespace platform::net
