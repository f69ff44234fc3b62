/*
 * Base link of a socket's filter chain. Each call goes on to the next filter set by setNext, so a
 * subclass overrides only what it changes and the rest passes through.
 */
#include "sockets/JScheduler/JSocketFilter.h"

#include "runtime/Shared/Code/QvResultCodes.h"

namespace sockets::jscheduler {

namespace {

// Shared failure for the calls that answer a result: eBadState, carrying the caller's location so
// the log names the operation that had no next link.
QvResult noNextFilter(const char* file, int32 line, const char* function)
{
    return QvResult::makeError(QvError::eBadState, u"Socket filter has no next filter", file, line, function);
}

} // namespace

void JSocketFilter::setNext(std::shared_ptr<JSocketFilter> next)
{
    _next = std::move(next);
}

QvResult JSocketFilter::monitor(IScheduler& scheduler, uint32 interest, std::shared_ptr<ISocketEvent> listener)
{
    if (!_next) return noNextFilter(QV_LOCATION);
    return _next->monitor(scheduler, interest, std::move(listener));
}

QvResult JSocketFilter::write(const uint8* bytes, uint32 length, uint32& count)
{
    // count is zeroed before the check, so a caller sees 0 bytes even when the chain ends here.
    count = 0;
    if (!_next) return noNextFilter(QV_LOCATION);
    return _next->write(bytes, length, count);
}

QvResult JSocketFilter::read(uint8* buffer, uint32 length, uint32& count)
{
    count = 0;
    if (!_next) return noNextFilter(QV_LOCATION);
    return _next->read(buffer, length, count);
}

QvResult JSocketFilter::flush()
{
    if (!_next) return noNextFilter(QV_LOCATION);
    return _next->flush();
}

// The calls without a result answer a neutral value or do nothing instead of failing.
int32 JSocketFilter::hasPendingData()
{
    return _next ? _next->hasPendingData() : QvStatus::eNo;
}

platform::net::Socket JSocketFilter::getSocketHandle()
{
    return _next ? _next->getSocketHandle() : platform::net::kInvalidSocket;
}

void JSocketFilter::close()
{
    if (_next) _next->close();
}

void JSocketFilter::shutdown(int32 how)
{
    if (_next) _next->shutdown(how);
}

} // namespace sockets::jscheduler
