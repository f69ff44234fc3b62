#pragma once
// One byte channel with a non-blocking read and write. A buffered device reads
// into and writes from its two buffers (read(), write()); a channel device
// under it moves bytes through a writer or reader. Would-block is 12002, an
// orderly end of a side 12001; never blocks. Used on its io stack's thread.

#include <memory>
#include <vector>

#include "comm/io/device/DeviceBuffer.h"
#include "comm/io/device/DeviceDescriptor.h"
#include "comm/io/device/IAttachable.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace comm::io::device {

using DeviceKeys = std::vector<DescriptorPtr>;

class IIoDevice : public IAttachable
{
public:
    // The keys the io registry files the device's io stack under.
    virtual DeviceKeys getKeys() const = 0;
    virtual void copyDescriptor(DescriptorPtr& out) const = 0;
    // -1 without a descriptor.
    virtual int64 getId() const = 0;
    virtual bool isOpen() const = 0;
    virtual int32 open() = 0;
    virtual int32 close() = 0;
    virtual int32 rebind(const std::shared_ptr<IDeviceDescriptor>& descriptor) = 0;
    virtual bool isReadable() const = 0;
    virtual bool isWritable() const = 0;
    virtual int32 shutdownRead() = 0;
    virtual int32 shutdownWrite() = 0;
    // The buffers of a buffered device; null on a channel device.
    virtual DeviceBuffer* inputBuffer() = 0;
    virtual DeviceBuffer* outputBuffer() = 0;
    // Buffered: socket to input buffer, output buffer to socket.
    virtual int32 read() = 0;
    virtual int32 write() = 0;
    // Channel: into the writer (advanced by the bytes read), from the reader
    // (advanced by the bytes written).
    virtual int32 read(QvMemWriter& writer) = 0;
    virtual int32 write(QvMemReader& reader) = 0;
};

using DevicePtr = std::shared_ptr<IIoDevice>;

} // namespace comm::io::device
