#pragma once
// A channel device for tests over one end of a non-blocking socketpair, as the
// socket adapter will be over a socket: would-block is 12002, the end of the
// stream (or a peer that went away) 12001. PollDevicePolicy watches such
// devices with poll.

#include <memory>
#include <set>

#include "comm/io/device/AbstractIoDevice.h"
#include "comm/io/schedule/IDevicePolicy.h"

namespace qvtest {

// A device descriptor that knows its file descriptor.
class FdDescriptor : public comm::io::device::DeviceDescriptor
{
public:
    FdDescriptor(int64 id, int fd) : DeviceDescriptor(id), fd(fd) {}
    const int fd;
};

class SocketPairDevice : public comm::io::device::AbstractIoDevice
{
public:
    // Takes the descriptor's file descriptor (made non-blocking) and closes it on close.
    explicit SocketPairDevice(std::shared_ptr<FdDescriptor> descriptor);
    ~SocketPairDevice() override;

    void copyDescriptor(comm::io::device::DescriptorPtr& out) const override { out = _descriptor; }
    int32 shutdownRead() override;
    int32 shutdownWrite() override;

protected:
    int32 _openDevice() override { return _descriptor->fd >= 0 ? 2000 : 2021; }
    int32 _closeDevice() override;
    int32 _readChannel(QvMemWriter& writer) override;
    int32 _writeChannel(QvMemReader& reader) override;

private:
    std::shared_ptr<FdDescriptor> _descriptor;
    bool _closed = false;
};

// Polls the monitored devices for reading (or writing) and selects the drive
// tasks of the ready ones. Waits at most the given milliseconds.
class PollDevicePolicy : public comm::io::schedule::IDevicePolicy
{
public:
    explicit PollDevicePolicy(bool forWrite) : _forWrite(forWrite) {}

    void wait(uint32 ms) override;
    int32 monitor(const std::shared_ptr<comm::io::device::IDeviceDescriptor>& descriptor) override;
    int32 unmonitor(const std::shared_ptr<comm::io::device::IDeviceDescriptor>& descriptor) override;
    int32 notify(const std::shared_ptr<comm::io::device::IDeviceDescriptor>&) override { return 2000; }
    int32 selectTasks(const comm::io::schedule::DriveMap& drives, comm::io::schedule::IoTaskQueue& runQueue) override;

private:
    const bool _forWrite;
    std::set<std::shared_ptr<FdDescriptor>> _monitored;
    std::set<std::shared_ptr<comm::io::device::IDeviceDescriptor>> _ready;
};

} // namespace qvtest
