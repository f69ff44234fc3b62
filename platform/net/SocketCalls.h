#pragma once
// The WinSock socket calls over Linux BSD sockets. Every call answers as WinSock
// does: a count or 0 on success, kSocketError (-1) on failure with the WinSock code
// in wsaGetLastError(). Linux differences that callers would notice are hidden here:
// sockets are close-on-exec, sends never raise SIGPIPE, a non-blocking connect that
// has not finished answers WSAEWOULDBLOCK (10035), IPv6 sockets are IPv6-only, an
// accepted socket is non-blocking when its listener is, and a datagram larger than
// the receive buffer answers WSAEMSGSIZE (10040).

#include "platform/net/SocketAddress.h"
#include "platform/net/SocketHandle.h"
#include "platform/net/WinSockTypes.h"

namespace platform::net {

// socket(): a new socket of family kAfInet/kAfInet6 and type kSockStream/kSockDgram
// (protocol 0 or the type's own kIpProtoTcp/kIpProtoUdp). It is created non-blocking
// and close-on-exec. An invalid handle on failure: WSAEAFNOSUPPORT (10047) for another
// family, WSAESOCKTNOSUPPORT (10044) for another type, WSAEPROTONOSUPPORT (10043) for
// a protocol that does not fit, WSAEMFILE (10024) when out of descriptors.
SocketHandle createSocket(int family, int type, int protocol = 0);

// ioctlsocket(FIONBIO): switches the socket between non-blocking and blocking.
int setNonBlocking(Socket socket, bool nonBlocking);

// connect(). 0 when connected at once. A non-blocking connect still under way answers
// WSAEWOULDBLOCK (10035) and a second call meanwhile WSAEALREADY (10037); its outcome
// comes through selectSockets (writable or exceptional) and SocketOption::Error, or
// getPeerName. A refusal known at once answers WSAECONNREFUSED (10061). WSAEAFNOSUPPORT
// for an address that is neither family 2 nor 23. On a UDP socket it sets the peer
// (again and again, as WinSock allows).
int connectSocket(Socket socket, const SocketAddress& address);

// bind(): WSAEADDRINUSE (10048) when the port is taken, WSAEADDRNOTAVAIL (10049) for an
// address that is not local.
int bindSocket(Socket socket, const SocketAddress& address);

// listen().
int listenSocket(Socket socket, int backlog);

// accept(): the new connection (close-on-exec, non-blocking when the listener is),
// with the peer's address in *peer when peer is not null. An invalid handle on
// failure; WSAEWOULDBLOCK when a non-blocking listener has no connection waiting.
SocketHandle acceptSocket(Socket listener, SocketAddress* peer = nullptr);

// send(): the number of bytes queued (may be fewer than length on a non-blocking
// socket). WSAEWOULDBLOCK when nothing fits now, WSAECONNRESET (10054) after the peer
// reset the connection (also for a broken pipe), WSAENOTCONN (10057) when unconnected.
int sendSocket(Socket socket, const void* bytes, int length);

// recv(): the number of bytes read, 0 when the peer closed the stream.
// WSAEWOULDBLOCK when nothing is there on a non-blocking socket; WSAEMSGSIZE when a
// datagram was longer than length (the first length bytes are in buffer, the rest is
// lost); WSAECONNRESET on a UDP socket whose earlier datagram met "port unreachable".
int recvSocket(Socket socket, void* buffer, int length);

// sendto(): send() to the given address (for datagram sockets).
int sendToSocket(Socket socket, const void* bytes, int length, const SocketAddress& to);

// recvfrom(): recv() that also gives the sender's address in *from when not null.
int recvFromSocket(Socket socket, void* buffer, int length, SocketAddress* from);

// getsockname(): the local address (cleared on failure).
int getSockName(Socket socket, SocketAddress& address);

// getpeername(): the peer's address (cleared on failure); WSAENOTCONN while the
// socket is not connected, also after a non-blocking connect failed.
int getPeerName(Socket socket, SocketAddress& address);

// shutdown() with kSdReceive, kSdSend or kSdBoth; WSAEINVAL for another value.
int shutdownSocket(Socket socket, int how);

// closesocket(): WSAENOTSOCK (10038) for a handle that is not an open socket.
int closeSocket(Socket socket);

}  // namespace platform::net
