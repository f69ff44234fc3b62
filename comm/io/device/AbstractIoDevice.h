#pragma once
// The base of every device: a state per direction (0 not open, 1 open, 2 shut
// down, 3 closed), the key list, and the open and close procedure. A direction
// is usable in state 1; reading or writing answers 12002 in state 0 and 12001
// in states 2 and 3. A device is open when a direction is in state 1 and its
// id is not negative.

#include <memory>

#include "comm/io/device/IIoDevice.h"
#include "comm/io/stats/DeviceStatsProvider.h"
#include "comm/logging/SimpleTag.h"

namespace comm::io::device {

class AbstractIoDevice : public IIoDevice
{
public:
    enum DirectionState : int32 { kNotOpen = 0, kOpen = 1, kShutDown = 2, kClosed = 3 };

    explicit AbstractIoDevice(const QvChar* tag = u"AbstractIoDevice::") : _tag(tag) {}
    AbstractIoDevice(const AbstractIoDevice&) = delete;
    AbstractIoDevice& operator=(const AbstractIoDevice&) = delete;

    DeviceKeys getKeys() const override { return _keys; }
    void copyDescriptor(DescriptorPtr& out) const override { out.reset(); }
    int64 getId() const override;
    bool isOpen() const override;
    // Opens both directions (2019 unless both are in state 0), then the device
    // itself (_openDevice, or _onReopen when it already is), then the keys.
    int32 open() override;
    // Closes both directions, the device (its answer) and clears the keys.
    int32 close() override;
    int32 rebind(const std::shared_ptr<IDeviceDescriptor>&) override { return QvError::eNotImplemented; }
    bool isReadable() const override { return _readState == kOpen; }
    bool isWritable() const override { return _writeState == kOpen; }
    int32 shutdownRead() override;
    int32 shutdownWrite() override;
    DeviceBuffer* inputBuffer() override { return nullptr; }
    DeviceBuffer* outputBuffer() override { return nullptr; }
    int32 read() override { return QvError::eNotImplemented; }
    int32 write() override { return QvError::eNotImplemented; }
    // The read direction's status (12002, 12001), else _readChannel.
    int32 read(QvMemWriter& writer) override;
    int32 write(QvMemReader& reader) override;
    // The statistics: 2019 when not open, 2021 without an attachment.
    int32 attach() override;
    int32 detach() override;

    int32 readState() const { return _readState; }
    int32 writeState() const { return _writeState; }

    // 0 -> 1: 2000; any other state: 2019.
    static int32 openDirection(int32& state);
    // 1 or 2 -> 2; anything else -> 3.
    static void shutdownDirection(int32& state);
    // 2000 in state 1, 12002 in state 0, else 12001.
    static int32 directionStatus(int32 state);

protected:
    virtual int32 _openDevice() { return QvError::eNotInitialized; }
    virtual int32 _onReopen() { return QvError::eNoError; }
    virtual int32 _closeDevice() { return QvError::eNoError; }
    // The base files the device under its own descriptor.
    virtual void _updateKeys();
    virtual void _clearKeys() { _keys.clear(); }
    virtual int32 _readChannel(QvMemWriter&) { return QvError::eNotImplemented; }
    virtual int32 _writeChannel(QvMemReader&) { return QvError::eNotImplemented; }
    virtual std::shared_ptr<stats::DeviceStatsProvider> _statistics() const { return nullptr; }

    DeviceKeys _keys;
    int32 _readState = kNotOpen;
    int32 _writeState = kNotOpen;
    logging::SimpleTag _tag;
};

} // namespace comm::io::device
