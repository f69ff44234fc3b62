/*
 * Forwards each call to the JSocket it points back at, after checking that the socket has not
 * detached it. Read and write go through gatedTransfer, which asks the direction's gate how many
 * bytes may move, lets the socket's raw transfer move at most that many and books the bytes moved
 * to the gate.
 */
#include "sockets/JScheduler/JSocketTerminalFilter.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JScheduler/ISocketGate.h"
#include "sockets/JScheduler/JSocket.h"

namespace sockets::jscheduler {

namespace {

QvResult detachedSocket(const char* file, int32 line, const char* function)
{
    return QvResult::makeError(QvError::eBadState, u"Socket filter outlived its socket", file, line, function);
}

// The gate of the direction (if any) says how much may go now: nothing ends the
// call with eTimeout; what went is booked to it.
template <typename RawTransfer>
QvResult gatedTransfer(const std::shared_ptr<ISocketGate>& gate, uint32 length, uint32& count,
                       RawTransfer rawTransfer)
{
    // Without a gate the whole length may go.
    uint32 allowed = length;
    if (gate) {
        gate->clamp(length, allowed);
        if (allowed == 0) return QvResult(QvError::eTimeout);
    }
    QvResult result = rawTransfer(allowed);
    // count is the caller's, filled by the raw transfer through the lambda's reference; bytes
    // moved are booked even when the transfer also reported a failure, and nothing is booked for
    // zero.
    if (gate && count > 0) gate->account(count);
    return result;
}

} // namespace

// Ignores the filter it is given, since this link talks to the handle itself.
void JSocketTerminalFilter::setNext(std::shared_ptr<JSocketFilter>)
{
}

QvResult JSocketTerminalFilter::monitor(IScheduler& scheduler, uint32 interest,
                                        std::shared_ptr<ISocketEvent> listener)
{
    if (_socket == nullptr) return detachedSocket(QV_LOCATION);
    return _socket->monitorWithScheduler(scheduler, interest, std::move(listener));
}

QvResult JSocketTerminalFilter::write(const uint8* bytes, uint32 length, uint32& count)
{
    // count starts at 0 so that the gate is charged only for this call's bytes.
    count = 0;
    if (_socket == nullptr) return detachedSocket(QV_LOCATION);
    return gatedTransfer(_socket->getWriteGate(), length, count,
                         [&](uint32 allowed) { return _socket->_rawWriteImpl(bytes, allowed, count); });
}

QvResult JSocketTerminalFilter::read(uint8* buffer, uint32 length, uint32& count)
{
    count = 0;
    if (_socket == nullptr) return detachedSocket(QV_LOCATION);
    return gatedTransfer(_socket->getReadGate(), length, count,
                         [&](uint32 allowed) { return _socket->_rawReadImpl(buffer, allowed, count); });
}

QvResult JSocketTerminalFilter::flush()
{
    return QvResult(QvNetworkStatus::eFlushAll);
}

int32 JSocketTerminalFilter::hasPendingData()
{
    return QvStatus::eNo;
}

platform::net::Socket JSocketTerminalFilter::getSocketHandle()
{
    // A detached filter reports an invalid handle, as a closed socket would.
    return _socket != nullptr ? _socket->getSocketHandle() : platform::net::kInvalidSocket;
}

void JSocketTerminalFilter::close()
{
    if (_socket != nullptr) _socket->_closeHandle();
}

void JSocketTerminalFilter::shutdown(int32 how)
{
    if (_socket != nullptr) _socket->_shutdownHandle(how);
}

} // namespace sockets::jscheduler
