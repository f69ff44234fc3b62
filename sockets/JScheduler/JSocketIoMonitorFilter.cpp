/*
 * Reports traffic to the I/O monitor once the filters below have done the transfer.
 */
#include "sockets/JScheduler/JSocketIoMonitorFilter.h"

#include "sockets/JScheduler/ISocketIoMonitor.h"

namespace sockets::jscheduler {

QvResult JSocketIoMonitorFilter::write(const uint8* bytes, uint32 length, uint32& count)
{
    QvResult result = JSocketFilter::write(bytes, length, count);
    // Reported only on success and with count, not length, so a partial write shows just the bytes
    // that went out.
    if (result.succeeded() && _monitor) _monitor->onWritten(bytes, count);
    return result;
}

QvResult JSocketIoMonitorFilter::read(uint8* buffer, uint32 length, uint32& count)
{
    QvResult result = JSocketFilter::read(buffer, length, count);
    if (result.succeeded() && _monitor) _monitor->onRead(buffer, count);
    return result;
}

} // namespace sockets::jscheduler
