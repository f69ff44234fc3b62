#pragma once
// The last link of every socket's filter chain: it talks to the socket's handle.
// Reads and writes pass the socket's gates (a gate that allows nothing now ends
// the call with eTimeout and count 0) and then the raw transfers of JSocket.
// Nothing is ever held here: flush answers QvNetworkStatus::eFlushAll (1502) and
// pending data eNo.
//
// It points back at its socket without owning it; the socket detaches it when it
// goes away, after which it acts as a closed socket.

#include "sockets/JScheduler/JSocketFilter.h"

namespace sockets::jscheduler {

class JSocket;

class JSocketTerminalFilter final : public JSocketFilter
{
public:
    explicit JSocketTerminalFilter(JSocket& socket) : _socket(&socket) {}

    // Called by the socket's destructor.
    void detach() { _socket = nullptr; }

    // The terminal link has no next filter.
    void setNext(std::shared_ptr<JSocketFilter> next) override;
    QvResult monitor(IScheduler& scheduler, uint32 interest, std::shared_ptr<ISocketEvent> listener) override;
    QvResult write(const uint8* bytes, uint32 length, uint32& count) override;
    QvResult read(uint8* buffer, uint32 length, uint32& count) override;
    QvResult flush() override;
    int32 hasPendingData() override;
    platform::net::Socket getSocketHandle() override;
    // Tells the I/O monitor, closes the handle and forgets it (nothing without one).
    void close() override;
    // Tells the I/O monitor and shuts the handle down; the handle stays.
    void shutdown(int32 how) override;

private:
    JSocket* _socket;
};

} // namespace sockets::jscheduler
