/*
 * Keeps three values in step: the block queue, _total (the sum of the sizes of all queued blocks,
 * including the used part of the first) and _offset (how far into the first block has been used).
 * Appends check fullness and 32-bit overflow before taking anything. consume moves the offset
 * forward and drops each block it uses up; takeAll and pop hand blocks out whole and reset the
 * offset.
 */
#include "comm/io/device/DeviceBuffer.h"

#include <iterator>

#include "comm/collect/NoThrowMake.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace comm::io::device {

int32 DeviceBuffer::appendAll(const Blocks& blocks)
{
    // All or nothing: the whole size is summed before any block is added, and null blocks are
    // skipped in both passes.
    if (isFull()) return QvError::eEnd;
    uint64 bytes = 0;
    for (const Block& block : blocks) {
        if (block) bytes += block->getSize();
    }
    if (_wouldOverflow(bytes)) return QvError::eEnd;
    for (const Block& block : blocks) {
        if (block) _blocks.push_back(block);
    }
    // The sum fits in 32 bits because _wouldOverflow was checked.
    _total += static_cast<uint32>(bytes);
    return QvError::eNoError;
}

int32 DeviceBuffer::append(Block block)
{
    if (!block) return QvError::eNullPointer;
    if (isFull() || _wouldOverflow(block->getSize())) return QvError::eEnd;
    _total += block->getSize();
    _blocks.push_back(std::move(block));
    return QvError::eNoError;
}

QvMemReader DeviceBuffer::frontReader() const
{
    if (_blocks.empty()) return QvMemReader();
    // Starting at the offset lets the next write resume where the last one stopped.
    return QvMemReader(_blocks.front(), _offset);
}

int32 DeviceBuffer::takeAll(Blocks& out)
{
    if (_blocks.empty()) return QvError::eNotFound;
    if (_offset > 0) {
        // Hand on only the unused part of the first block.
        const Block& first = _blocks.front();
        Block rest;
        // Example: a 100-byte first block at offset 30 is replaced by a new 70-byte copy.
        const int32 code = copyBlock(first->getData() + _offset, first->getSize() - _offset, rest);
        if (qvFailed(code)) return code;
        _blocks.front() = std::move(rest);
    }
    out.assign(std::make_move_iterator(_blocks.begin()), std::make_move_iterator(_blocks.end()));
    _blocks.clear();
    _total = 0;
    _offset = 0;
    return QvError::eNoError;
}

int32 DeviceBuffer::pop(Block& out)
{
    if (_blocks.empty()) return QvError::eNotFound;
    out = std::move(_blocks.front());
    _blocks.pop_front();
    // The whole block is handed out, used part included, and its full size leaves the total.
    _total -= out ? out->getSize() : 0;
    _offset = 0;
    return QvError::eNoError;
}

int32 DeviceBuffer::consume(uint32 count)
{
    if (count == 0) return QvError::eNoError;
    if (_blocks.empty()) return QvError::eNotFound;
    while (count > 0 && !_blocks.empty()) {
        const uint32 blockSize = _blocks.front()->getSize();
        // Example: blocks of 50 and 80 bytes at offset 20, consume(60): 30 bytes remain in the
        // first, so it is dropped and 30 are left to use; 30 < 80, so the offset becomes 30.
        const uint32 unused = blockSize - _offset;
        if (count < unused) {
            _offset += count;
            break;
        }
        count -= unused;
        _total -= blockSize;
        _blocks.pop_front();
        _offset = 0;
    }
    // A count beyond what is pending empties the buffer and still answers eNoError.
    return QvError::eNoError;
}

void DeviceBuffer::clear()
{
    _blocks.clear();
    _total = 0;
    _offset = 0;
}

int32 copyBlock(const uint8* bytes, uint32 count, DeviceBuffer::Block& out)
{
    out = collect::makeSharedNoThrow<QvMemStore>(count);
    if (!out) return QvError::eNoMemory;
    QvMemWriter writer(out);
    // A zero count skips the write and yields an empty block.
    if (count > 0 && qvFailed(writer.writeBytes(bytes, count))) {
        out.reset();
        return QvError::eNoMemory;
    }
    return QvError::eNoError;
}

} // namespace comm::io::device
