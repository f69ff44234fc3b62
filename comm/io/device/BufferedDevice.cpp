/*
 * Buffers a device over an inner channel device. The base class keeps the open state, while
 * readability, keys, descriptor and id all come from the inner device. read lets the inner device
 * fill a reused scratch block, then copies those bytes into a new block at the end of the input
 * buffer and counts them. write hands the inner device a reader over the first output block and
 * uses up as many bytes as the reader advanced. Opening also opens the inner device when needed,
 * and closing detaches the statistics and closes the inner device.
 */
#include "comm/io/device/BufferedDevice.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/logging/Log.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::device {

BufferedDevice::BufferedDevice(DevicePtr inner, std::shared_ptr<stats::DeviceStatsProvider> statistics,
                               uint32 readSize, uint32 bufferLimit)
    : AbstractIoDevice(u"BufferedDevice::"), _inner(std::move(inner)), _stats(std::move(statistics)),
      _input(bufferLimit), _output(bufferLimit)
{
    // With no read block, read answers ePreconditionFailed; a failed resize drops the block and
    // has the same result.
    if (readSize == 0) return;
    _readBlock = collect::makeSharedNoThrow<QvMemBlock>();
    if (_readBlock && _readBlock->resize(readSize) != QvError::eNoError) _readBlock.reset();
}

BufferedDevice::~BufferedDevice()
{
    // Statistics are detached here too, for a device that was never closed.
    if (_stats) _stats->detach();
}

DeviceKeys BufferedDevice::getKeys() const
{
    return _inner ? _inner->getKeys() : DeviceKeys{};
}

void BufferedDevice::copyDescriptor(DescriptorPtr& out) const
{
    out.reset();
    if (_inner) _inner->copyDescriptor(out);
}

int64 BufferedDevice::getId() const
{
    return _inner ? _inner->getId() : -1;
}

int32 BufferedDevice::shutdownRead()
{
    // isReadable is the inner device's, so the call goes on only while the inner side can still
    // read.
    AbstractIoDevice::shutdownRead();
    return isReadable() ? _inner->shutdownRead() : QvError::eNoError;
}

int32 BufferedDevice::shutdownWrite()
{
    AbstractIoDevice::shutdownWrite();
    return isWritable() ? _inner->shutdownWrite() : QvError::eNoError;
}

int32 BufferedDevice::rebind(const std::shared_ptr<IDeviceDescriptor>& descriptor)
{
    // isOpen combines the base states with the inner device's id.
    if (!isOpen()) return QvError::ePreconditionFailed;
    if (!descriptor) return QvError::eNullPointer;
    const int32 code = _inner->rebind(descriptor);
    if (qvFailed(code)) logging::logResult(code, 3, _tag, u"rebind: failed to rebind device %I64d", getId());
    return code;
}

int32 BufferedDevice::read()
{
    if (!_readBlock) return QvError::ePreconditionFailed;
    if (!isReadable()) return QvError::eBadStatus;
    // Fullness is checked before reading, so the buffer may pass its limit by up to one read
    // block.
    if (_input.isFull()) return QvError::eEnd;
    // The writer covers the whole scratch block from 0, so its final position is the count of
    // bytes read.
    QvMemWriter writer(_readBlock, 0, _readBlock->getSize());
    const int32 code = _inner->read(writer);
    if (qvFailed(code)) return code;
    const uint32 bytes = writer.getPosition();
    // Nothing read: the inner device's code is returned and the buffer is left as it was.
    if (bytes == 0) return code;
    DeviceBuffer::Block block;
    // The scratch block is reused by the next read, and the buffer keeps blocks without copying
    // them, so the bytes must be copied out first.
    int32 appended = copyBlock(_readBlock->getData(), bytes, block);
    if (!qvFailed(appended)) appended = _input.append(std::move(block));
    if (qvFailed(appended)) {
        logging::logResult(appended, 3, _tag, u"read: failed to append to the input buffer");
        return appended;
    }
    // Bytes are counted only once they are queued.
    if (_stats) _stats->addRead(bytes);
    return code;
}

int32 BufferedDevice::write()
{
    if (!isWritable()) return QvError::eBadStatus;
    if (_output.isEmpty()) return QvError::eNoError;
    QvMemReader reader = _output.frontReader();
    // The reader starts at the first block's offset. Example: offset 10, and the inner device
    // moves the reader to 40, so 30 bytes are counted and consumed.
    const uint32 start = reader.getPosition();
    const int32 code = _inner->write(reader);
    if (qvFailed(code)) return code;
    const uint32 bytes = reader.getPosition() - start;
    if (_stats && bytes > 0) _stats->addWrite(bytes);
    _output.consume(bytes);
    return code;
}

int32 BufferedDevice::_openDevice()
{
    if (!_inner) return QvError::ePreconditionFailed;
    // An inner device that is already open is only checked, not opened again.
    if (!_inner->isOpen()) {
        const int32 code = _inner->open();
        if (qvFailed(code)) return code;
    }
    // The state is checked again, since open may succeed without leaving the inner device open.
    return _inner->isOpen() ? QvError::eNoError : QvError::ePreconditionFailed;
}

int32 BufferedDevice::_closeDevice()
{
    if (_stats) _stats->detach();
    return _inner ? _inner->close() : QvError::eNoError;
}

} // namespace comm::io::device
