#pragma once
// One link of a socket's filter chain. A socket's reads, writes and control calls
// enter at the head of its chain; each filter may transform the bytes and passes
// on to its next filter; the last link (JSocketTerminalFilter) talks to the socket
// itself. Filters are put on top of a chain with JSocket::insertFilter, which sets
// their next filter (a TLS filter, for example, answers read, write, flush and
// pending data itself and leaves the rest to this base).
//
// Every operation of this base passes the call to the next filter. Without a next
// filter the calls fail with eBadState (2035), the handle is kInvalidSocket and
// nothing is pending.

#include <memory>

#include "platform/net/WinSockTypes.h"
#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jscheduler {

class IScheduler;
class ISocketEvent;

class JSocketFilter
{
public:
    virtual ~JSocketFilter() = default;
    JSocketFilter(const JSocketFilter&) = delete;
    JSocketFilter& operator=(const JSocketFilter&) = delete;

    virtual void setNext(std::shared_ptr<JSocketFilter> next);

    // Registers the socket with the scheduler's socket monitor for the interest bits
    // (ISocketEvent::kReadable, kWritable, kError) and listener; bits 0 or no
    // listener unregisters it.
    virtual QvResult monitor(IScheduler& scheduler, uint32 interest, std::shared_ptr<ISocketEvent> listener);
    virtual QvResult write(const uint8* bytes, uint32 length, uint32& count);
    virtual QvResult read(uint8* buffer, uint32 length, uint32& count);
    // A QvNetworkStatus code (eFlushAll when nothing is held back), or a failure.
    virtual QvResult flush();
    // QvStatus::eYes when bytes are held above the socket, else eNo.
    virtual int32 hasPendingData();
    virtual platform::net::Socket getSocketHandle();
    virtual void close();
    // how: kSdReceive, kSdSend or kSdBoth.
    virtual void shutdown(int32 how);

protected:
    JSocketFilter() = default;
    const std::shared_ptr<JSocketFilter>& _getNext() const { return _next; }

private:
    std::shared_ptr<JSocketFilter> _next;
};

} // namespace sockets::jscheduler
