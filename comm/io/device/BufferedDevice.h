#pragma once
// A device with an input and an output buffer over an inner channel device,
// which gives the keys, descriptor and id and does the socket work. A read
// copies what the inner device read into a new block of the input buffer; a
// write sends from the output buffer's first block and uses up what was sent.

#include <memory>

#include "comm/io/device/AbstractIoDevice.h"
#include "runtime/Shared/Memory/QvMemBlock.h"

namespace comm::io::device {

class BufferedDevice : public AbstractIoDevice
{
public:
    // Both buffers take bufferLimit; each read takes up to readSize bytes (0:
    // the device cannot read).
    BufferedDevice(DevicePtr inner, std::shared_ptr<stats::DeviceStatsProvider> statistics, uint32 readSize,
                   uint32 bufferLimit);
    ~BufferedDevice() override;

    DeviceKeys getKeys() const override;
    void copyDescriptor(DescriptorPtr& out) const override;
    int64 getId() const override;
    bool isReadable() const override { return _inner && _inner->isReadable(); }
    bool isWritable() const override { return _inner && _inner->isWritable(); }
    int32 shutdownRead() override;
    int32 shutdownWrite() override;
    // 2021 when not open, 2002 without a descriptor; else the inner device's.
    int32 rebind(const std::shared_ptr<IDeviceDescriptor>& descriptor) override;
    DeviceBuffer* inputBuffer() override { return &_input; }
    DeviceBuffer* outputBuffer() override { return &_output; }
    // 2021 without a read block, 2019 when not readable, 2014 with a full input
    // buffer; else the inner device's answer.
    int32 read() override;
    // 2019 when not writable, 2000 with nothing to send; else the inner device's.
    int32 write() override;

    const DevicePtr& inner() const { return _inner; }

protected:
    int32 _openDevice() override;
    // The inner device may have an id before it is opened: opens it too.
    int32 _onReopen() override { return _openDevice(); }
    int32 _closeDevice() override;
    std::shared_ptr<stats::DeviceStatsProvider> _statistics() const override { return _stats; }

private:
    DevicePtr _inner;
    std::shared_ptr<stats::DeviceStatsProvider> _stats;
    DeviceBuffer _input;
    DeviceBuffer _output;
    std::shared_ptr<QvMemBlock> _readBlock;
};

} // namespace comm::io::device
