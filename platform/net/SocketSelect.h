#pragma once
// select() over WinSock socket sets, built on poll so that any descriptor value works.

#include "platform/net/SocketSet.h"
#include "platform/net/WinSockTypes.h"

namespace platform::net {

// Waits until a socket of readSet is readable, one of writeSet writable or one of
// exceptSet in an exceptional state, or until timeout passes (null: no limit; {0, 0}:
// look once without waiting). Null sets are treated as empty.
//
// Returns the number of ready (socket, set) pairs and leaves in each set only its
// ready sockets, in their order; 0 when the time passed (every set emptied).
// kSocketError (sets unchanged) with WSAEINVAL (10022) when all sets are empty, as
// WinSock refuses that, or the timeout is negative; WSAENOTSOCK (10038) when a set
// holds kInvalidSocket or a handle that is not open.
//
// Readiness as WinSock reports it: readable = data, a connection to accept, the peer's
// close, or an error to collect; writable = room to send, or a non-blocking connect
// that ended (a failed one too, as Linux reports it); exceptional = a pending socket
// error, such as a refused non-blocking connect (where WinSock reports it), or urgent
// data. A signal does not end the wait early: it goes on for the remaining time.
int selectSockets(SocketSet* readSet, SocketSet* writeSet, SocketSet* exceptSet, const TimeValue* timeout);

}  // namespace platform::net
