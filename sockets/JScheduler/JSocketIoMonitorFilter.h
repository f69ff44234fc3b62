#pragma once
// Shows the bytes that pass through it to an I/O monitor: after each successful
// write or read of the filters below, the monitor gets the bytes and the count.

#include <memory>

#include "sockets/JScheduler/JSocketFilter.h"

namespace sockets::jscheduler {

class ISocketIoMonitor;

class JSocketIoMonitorFilter final : public JSocketFilter
{
public:
    explicit JSocketIoMonitorFilter(std::shared_ptr<ISocketIoMonitor> monitor) : _monitor(std::move(monitor)) {}

    QvResult write(const uint8* bytes, uint32 length, uint32& count) override;
    QvResult read(uint8* buffer, uint32 length, uint32& count) override;

private:
    std::shared_ptr<ISocketIoMonitor> _monitor;
};

} // namespace sockets::jscheduler
