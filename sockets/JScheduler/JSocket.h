#pragma once
// A WinSock socket in the scheduler's world. This is the part that the
// scheduler's socket monitor reads: the handle, the optional read and write gates,
// and the pending non-blocking connect that the monitor confirms before it
// reports readiness. Held by std::shared_ptr; belongs to the thread of the
// scheduler that watches it and takes no lock.

#include <memory>

#include "platform/net/WinSockTypes.h"
#include "sockets/JScheduler/ISocketGate.h"

namespace sockets::jscheduler {

class JSocket
{
public:
    // Without a handle (kInvalidSocket), gates or pending connect.
    JSocket() = default;
    virtual ~JSocket() = default;
    JSocket(const JSocket&) = delete;
    JSocket& operator=(const JSocket&) = delete;

    platform::net::Socket getSocketHandle() const { return _handle; }
    // Null when the direction is not gated.
    const std::shared_ptr<ISocketGate>& getReadGate() const { return _readGate; }
    const std::shared_ptr<ISocketGate>& getWriteGate() const { return _writeGate; }

    // A non-blocking connect timed out while still in progress.
    bool isConnectPending() const { return _connectPending; }
    // The connect has ended (the socket became ready): clears the pending flag.
    void confirmPendingConnect();

protected:
    void _setHandle(platform::net::Socket handle) { _handle = handle; }
    void _setConnectPending(bool pending) { _connectPending = pending; }
    void _setReadGate(std::shared_ptr<ISocketGate> gate) { _readGate = std::move(gate); }
    void _setWriteGate(std::shared_ptr<ISocketGate> gate) { _writeGate = std::move(gate); }

private:
    platform::net::Socket _handle = platform::net::kInvalidSocket;
    bool _connectPending = false;
    std::shared_ptr<ISocketGate> _readGate;
    std::shared_ptr<ISocketGate> _writeGate;
};

} // namespace sockets::jscheduler
