#pragma once
// Observer of one socket's life and traffic (the host's probe installs one through
// the socket creators). Every call comes on the socket's own scheduler thread and
// must not call back into the socket.

#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jscheduler {

class JSocketAddress;

class ISocketIoMonitor
{
public:
    virtual ~ISocketIoMonitor() = default;
    // The socket has a handle and is about to be made non-blocking.
    virtual void onOpened() = 0;
    // A connect to the address has started (or completed at once).
    virtual void onConnecting(const JSocketAddress& address) = 0;
    // The connect is confirmed: the peer is known.
    virtual void onConnected() = 0;
    // The handle is about to be closed or shut down.
    virtual void onClosing() = 0;
    // Bytes that went out, or came in, through the socket's chain.
    virtual void onWritten(const uint8* bytes, uint32 count) = 0;
    virtual void onRead(const uint8* bytes, uint32 count) = 0;
    // A send or receive failed with the WinSock code; text is "Socket error" or
    // "no error" when the code is 0.
    virtual void onWriteError(int32 winSockCode, const QvChar* text) = 0;
    virtual void onReadError(int32 winSockCode, const QvChar* text) = 0;
};

} // namespace sockets::jscheduler
