/*
 * Maps WinSock-style socket calls onto Linux sockets. Arguments are checked and WinSock constants
 * translated, then the native call is made; recvmsg, sendto and accept4 are retried when
 * interrupted by a signal. Each failure is reported through failWithCode or failWithErrno.
 * Addresses cross over through NativeSocketAddress with toNativeAddress and fromNativeAddress, and
 * the four send and receive entry points all go through transmit and receive. New sockets are
 * created nonblocking and close-on-exec.
 */
#include "platform/net/SocketCalls.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/net/NativeSocketAddress.h"
#include "platform/net/WinSockErrors.h"
#include "platform/net/WinSockLastError.h"

namespace platform::net {
namespace {

int nativeSocketType(int type) {
  switch (type) {
    case kSockStream: return SOCK_STREAM;
    case kSockDgram: return SOCK_DGRAM;
    // Any other type returns -1, which createSocket reports as an unsupported socket type.
    default: return -1;
  }
}

bool protocolFitsType(int type, int protocol) {
  // Protocol 0 lets the kernel pick the type's default; an explicit protocol must be TCP for a
  // stream or UDP for a datagram socket.
  return protocol == 0 || (type == kSockStream && protocol == kIpProtoTcp) ||
         (type == kSockDgram && protocol == kIpProtoUdp);
}

bool isDatagramSocket(Socket socket) {
  int type = 0;
  socklen_t length = sizeof type;
  // If getsockopt fails, the socket counts as not a datagram socket, and a refusal passes through
  // unchanged.
  return ::getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_DGRAM;
}

// WinSock reports an ICMP "port unreachable" on a UDP socket as a reset; Linux as a
// refused connection.
int failTransfer(Socket socket, int errnoValue) {
  if (errnoValue == ECONNREFUSED && isDatagramSocket(socket)) {
    return failWithCode(kWsaEConnReset);
  }
  return failWithErrno(errnoValue);
}

bool checkBuffer(const void* buffer, int length) {
  // WinSock lengths are int, so a negative length is rejected before the cast to size_t. A null
  // buffer is accepted only with length 0.
  if (length < 0) {
    failWithCode(kWsaEInval);
    return false;
  }
  if (buffer == nullptr && length > 0) {
    failWithCode(kWsaEFault);
    return false;
  }
  return true;
}

int receive(Socket socket, void* buffer, int length, SocketAddress* from) {
  if (!checkBuffer(buffer, length)) {
    return kSocketError;
  }
  NativeSocketAddress sender;
  iovec vector{buffer, static_cast<std::size_t>(length)};
  msghdr message{};
  message.msg_iov = &vector;
  message.msg_iovlen = 1;
  // Without from, the kernel is given no room for the sender's address.
  if (from != nullptr) {
    message.msg_name = &sender.storage;
    message.msg_namelen = sizeof sender.storage;
  }
  ssize_t received;
  do {
    received = ::recvmsg(socket, &message, 0);
  } while (received < 0 && errno == EINTR);
  if (received < 0) {
    return failTransfer(socket, errno);
  }
  if (from != nullptr) {
    // msg_namelen now holds the length the kernel wrote, which fromNativeAddress needs to read the
    // sender.
    fromNativeAddress(sender.get(), message.msg_namelen, *from);
  }
  // A datagram larger than the buffer arrives cut off: the sender is still filled in, but the call
  // fails with the message-size code.
  if ((message.msg_flags & MSG_TRUNC) != 0) {
    return failWithCode(kWsaEMsgSize);
  }
  return static_cast<int>(received);
}

int transmit(Socket socket, const void* bytes, int length, const SocketAddress* to) {
  if (!checkBuffer(bytes, length)) {
    return kSocketError;
  }
  NativeSocketAddress target;
  // A null to means a send on a connected socket: sendto then gets no address and a length of 0.
  if (to != nullptr && !toNativeAddress(*to, target)) {
    return failWithCode(kWsaEAfNoSupport);
  }
  ssize_t sent;
  do {
    // MSG_NOSIGNAL stops a send on a closed stream from raising SIGPIPE, so the failure comes back
    // as EPIPE instead.
    sent = ::sendto(socket, bytes, static_cast<std::size_t>(length), MSG_NOSIGNAL,
                    to != nullptr ? target.get() : nullptr, to != nullptr ? target.length : 0);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    return failTransfer(socket, errno);
  }
  return static_cast<int>(sent);
}

}  // namespace

SocketHandle createSocket(int family, int type, int protocol) {
  const int nativeFamily = nativeFamilyFromWinSock(family);
  // The family is checked before the type and the protocol, so a call with several bad arguments
  // reports the family error.
  if (nativeFamily != AF_INET && nativeFamily != AF_INET6) {
    failWithCode(kWsaEAfNoSupport);
    return {};
  }
  const int nativeType = nativeSocketType(type);
  if (nativeType < 0) {
    failWithCode(kWsaESocktNoSupport);
    return {};
  }
  if (!protocolFitsType(type, protocol)) {
    failWithCode(kWsaEProtoNoSupport);
    return {};
  }
  SocketHandle handle(::socket(nativeFamily, nativeType | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol));
  if (!handle) {
    failWithErrno(errno);
    return {};
  }
  if (nativeFamily == AF_INET6) {
    // Windows keeps IPv6 sockets off IPv4 traffic unless asked; Linux defaults to dual-stack.
    const int on = 1;
    if (::setsockopt(handle.get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0) {
      failWithErrno(errno);
      return {};
    }
  }
  return handle;
}

int setNonBlocking(Socket socket, bool nonBlocking) {
  // The file status flags are written back only when O_NONBLOCK actually changes, and the other
  // flags are kept.
  const int flags = ::fcntl(socket, F_GETFL);
  if (flags < 0) {
    return failWithErrno(errno);
  }
  const int wanted = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (wanted != flags && ::fcntl(socket, F_SETFL, wanted) != 0) {
    return failWithErrno(errno);
  }
  return 0;
}

int connectSocket(Socket socket, const SocketAddress& address) {
  NativeSocketAddress target;
  if (!toNativeAddress(address, target)) {
    return failWithCode(kWsaEAfNoSupport);
  }
  if (::connect(socket, target.get(), target.length) == 0) {
    return 0;
  }
  // WinSock answers a non-blocking connect that is under way with "would block".
  if (errno == EINPROGRESS) {
    return failWithCode(kWsaEWouldBlock);
  }
  return failWithErrno(errno);
}

int bindSocket(Socket socket, const SocketAddress& address) {
  NativeSocketAddress local;
  if (!toNativeAddress(address, local)) {
    return failWithCode(kWsaEAfNoSupport);
  }
  return ::bind(socket, local.get(), local.length) == 0 ? 0 : failWithErrno(errno);
}

int listenSocket(Socket socket, int backlog) {
  return ::listen(socket, backlog) == 0 ? 0 : failWithErrno(errno);
}

SocketHandle acceptSocket(Socket listener, SocketAddress* peer) {
  // The listener's mode is read beforehand because SOCK_NONBLOCK has to be passed to accept4
  // itself.
  const int listenerFlags = ::fcntl(listener, F_GETFL);
  if (listenerFlags < 0) {
    failWithErrno(errno);
    return {};
  }
  // WinSock gives the accepted socket the listener's blocking mode; Linux does not.
  const int acceptFlags = SOCK_CLOEXEC | ((listenerFlags & O_NONBLOCK) != 0 ? SOCK_NONBLOCK : 0);
  NativeSocketAddress remote;
  // The length starts at the full storage size and comes back as the length of the peer's address.
  remote.length = sizeof remote.storage;
  int accepted;
  do {
    accepted = ::accept4(listener, remote.get(), &remote.length, acceptFlags);
  } while (accepted < 0 && errno == EINTR);
  if (accepted < 0) {
    failWithErrno(errno);
    return {};
  }
  if (peer != nullptr) {
    fromNativeAddress(remote.get(), remote.length, *peer);
  }
  return SocketHandle(accepted);
}

int sendSocket(Socket socket, const void* bytes, int length) { return transmit(socket, bytes, length, nullptr); }

int recvSocket(Socket socket, void* buffer, int length) { return receive(socket, buffer, length, nullptr); }

int sendToSocket(Socket socket, const void* bytes, int length, const SocketAddress& to) {
  return transmit(socket, bytes, length, &to);
}

int recvFromSocket(Socket socket, void* buffer, int length, SocketAddress* from) {
  return receive(socket, buffer, length, from);
}

int getSockName(Socket socket, SocketAddress& address) {
  // The address is cleared first, so after a failure the caller holds an all-zero address of
  // family 0.
  address.clear();
  NativeSocketAddress local;
  local.length = sizeof local.storage;
  if (::getsockname(socket, local.get(), &local.length) != 0) {
    return failWithErrno(errno);
  }
  fromNativeAddress(local.get(), local.length, address);
  return 0;
}

int getPeerName(Socket socket, SocketAddress& address) {
  address.clear();
  NativeSocketAddress remote;
  remote.length = sizeof remote.storage;
  if (::getpeername(socket, remote.get(), &remote.length) != 0) {
    return failWithErrno(errno);
  }
  fromNativeAddress(remote.get(), remote.length, address);
  return 0;
}

int shutdownSocket(Socket socket, int how) {
  int nativeHow;
  // The three WinSock shutdown values map one to one; any other value fails with the
  // invalid-argument code before shutdown is called.
  switch (how) {
    case kSdReceive: nativeHow = SHUT_RD; break;
    case kSdSend: nativeHow = SHUT_WR; break;
    case kSdBoth: nativeHow = SHUT_RDWR; break;
    default: return failWithCode(kWsaEInval);
  }
  return ::shutdown(socket, nativeHow) == 0 ? 0 : failWithErrno(errno);
}

int closeSocket(Socket socket) {
  // A negative descriptor is refused without calling close.
  if (socket < 0) {
    return failWithCode(kWsaENotSock);
  }
  // On Linux the descriptor is gone even when close is interrupted; retrying could
  // close a descriptor another thread has just opened.
  if (::close(socket) != 0 && errno != EINTR) {
    return failWithErrno(errno);
  }
  return 0;
}

}  // namespace platform::net
