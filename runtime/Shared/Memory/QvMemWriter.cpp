/*
 * Writes big-endian integers, byte runs, counted UTF-8 strings and length-prefixed blocks into a
 * window of a shared or borrowed QvMemBlock. The window begins at start and is bounded by limit,
 * where 0 means unbounded. Each write first reserves room through _reserve, which refuses to pass
 * the limit and grows the block through _growTo, then writes at the cursor and advances; a failed
 * reservation leaves the cursor. Since growth may move the buffer, getCurrentPointer is read only
 * after reserving.
 */
#include "runtime/Shared/Memory/QvMemWriter.h"

#include <cstring>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvContract.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Strings/QvTextConversion.h"

namespace {

// A share that never deletes: the block belongs to the caller.
std::shared_ptr<QvMemBlock> borrow(QvMemBlock& block)
{
    // An aliasing shared_ptr with an empty owner, so the caller's block is never deleted.
    return std::shared_ptr<QvMemBlock>(std::shared_ptr<QvMemBlock>(), &block);
}

} // namespace

QvMemWriter::QvMemWriter(QvMemBlock& block, uint32 start, uint32 limit)
{
    attach(borrow(block), start, limit);
}

QvMemWriter::QvMemWriter(std::shared_ptr<QvMemBlock> block, uint32 start, uint32 limit)
{
    attach(std::move(block), start, limit);
}

int32 QvMemWriter::attach(std::shared_ptr<QvMemBlock> block, uint32 start, uint32 limit)
{
    _block = std::move(block);
    _start = start;
    // A limit below start collapses to start. The block then grows to the limit, or to start when
    // open-ended, so the window exists at once.
    _limit = limit != 0 && limit < start ? start : limit;
    _cursor = 0;
    return _growTo(_limit != 0 ? _limit : _start);
}

int32 QvMemWriter::writeByte(uint8 value, bool advance)
{
    return _writeBigEndian(value, sizeof value, advance);
}

int32 QvMemWriter::writeUInt16(uint16 value, bool advance)
{
    return _writeBigEndian(value, sizeof value, advance);
}

int32 QvMemWriter::writeUInt32(uint32 value, bool advance)
{
    return _writeBigEndian(value, sizeof value, advance);
}

int32 QvMemWriter::writeUInt64(uint64 value, bool advance)
{
    return _writeBigEndian(value, sizeof value, advance);
}

int32 QvMemWriter::writeBytes(const void* bytes, uint32 count)
{
    // Zero bytes succeed only when a block is attached.
    if (count == 0) return _block != nullptr ? QvError::eNoError : QvError::eNotInitialized;
    if (bytes == nullptr) return QvError::eNullPointer;

    // Growth may move the buffer; a source inside it is found again at its offset.
    const uint8* source = static_cast<const uint8*>(bytes);
    const uint8* buffer = _block != nullptr ? _block->getData() : nullptr;
    // The whole buffer counts (a store's capacity, not only its logical size).
    const bool inOwnBuffer = buffer != nullptr && source >= buffer && source < buffer + _block->QvMemBlock::getSize();
    const std::size_t sourceOffset = inOwnBuffer ? static_cast<std::size_t>(source - buffer) : 0;

    // Overwrite growth, because the memmove below fills every byte gained from the cursor on.
    const int32 code = _reserve(count, true);
    if (qvFailed(code)) return code;
    if (inOwnBuffer) source = _block->getData() + sourceOffset;
    std::memmove(getCurrentPointer(), source, count);
    _cursor += count;
    return QvError::eNoError;
}

int32 QvMemWriter::writeString(const QvString& text)
{
    const int32 units = static_cast<int32>(text.getLength());
    const int32 byteCount = QvTextConversion::utf8LengthOfUTF16Bounded(text.getText(), units, false);
    // Room for the count and the text together, so a failure writes neither.
    int32 code = reserve(static_cast<uint32>(byteCount) + 4);
    if (qvFailed(code)) return code;
    code = writeUInt32(static_cast<uint32>(byteCount));
    if (qvFailed(code)) return code;
    if (byteCount > 0) {
        // The reservation above already covers these bytes.
        QvTextConversion::utf16ToUTF8Bounded(reinterpret_cast<char*>(getCurrentPointer()), byteCount,
                                             text.getText(), units, false);
        _cursor += static_cast<uint32>(byteCount);
    }
    return QvError::eNoError;
}

int32 QvMemWriter::writeBlock(const QvMemBlock& block)
{
    // A block cannot be written into itself.
    if (usesBlock(block)) return QvError::eBadParameter;
    const uint32 size = block.getSize();
    // The count plus its 4-byte header must stay within 32 bits.
    if (size > UINT32_MAX - 4) return QvError::eEnd;
    // Room for the whole record first, so a failure leaves no count without bytes.
    int32 code = reserve(size + 4);
    if (qvFailed(code)) return code;
    code = writeUInt32(size);
    if (qvFailed(code)) return code;
    return writeBytes(block.getData(), size);
}

int32 QvMemWriter::copyFrom(QvMemReader& reader, uint32 count)
{
    if (_block != nullptr && reader.usesBlock(*_block)) return QvError::eBadParameter;
    if (reader.getAvailable() < count) return QvError::eEnd;
    // reserve does not use overwrite, so any bytes gained are zeroed before the reader fills them.
    const int32 code = reserve(count);
    if (qvFailed(code)) return code;
    if (count == 0) return QvError::eNoError;
    // The reader checks its window again and moves only when it copied.
    const int32 readCode = reader.readBytes(getCurrentPointer(), count);
    if (qvFailed(readCode)) return readCode;
    _cursor += count;
    return QvError::eNoError;
}

int32 QvMemWriter::reserve(uint32 count)
{
    return _reserve(count, false);
}

int32 QvMemWriter::reserveForOverwrite(uint32 count)
{
    return _reserve(count, true);
}

int32 QvMemWriter::_reserve(uint32 count, bool overwrite)
{
    if (_block == nullptr) return QvError::eNotInitialized;
    // Summed in 64 bits: start 10, cursor 5 and count 8 need end 23, which is eEnd under a limit
    // of 20.
    const uint64 end = static_cast<uint64>(_start) + _cursor + count;
    if (_limit != 0 && end > _limit) return QvError::eEnd;
    return _growTo(end, overwrite);
}

int32 QvMemWriter::setPosition(uint32 offset)
{
    if (_block == nullptr) return QvError::eNotInitialized;
    const uint64 end = static_cast<uint64>(_start) + offset;
    if (_limit != 0 && end > _limit) return QvError::eEnd;
    // Moving past the current length grows the block with zeroed bytes; moving back never shrinks
    // it.
    if (offset > getLength()) {
        const int32 code = _growTo(end);
        if (qvFailed(code)) return code;
    }
    _cursor = offset;
    return QvError::eNoError;
}

int32 QvMemWriter::advance(uint32 count, int32 mode)
{
    // advance moves only over bytes already in the window, such as bytes written through
    // getCurrentPointer.
    QV_CONTRACT(static_cast<uint64>(_cursor) + count <= getLength());
    if (_block == nullptr) return QvError::eNotInitialized;
    _cursor += count;
    // Mode 1 also sets the block's size to the cursor's absolute position, which may shrink it;
    // other modes leave the size alone.
    if (mode == 1) return _block->resize(_start + _cursor);
    return QvError::eNoError;
}

uint32 QvMemWriter::getLength() const
{
    const uint32 end = _absoluteEnd();
    return end > _start ? end - _start : 0;
}

uint32 QvMemWriter::getAvailable() const
{
    const uint32 length = getLength();
    return length > _cursor ? length - _cursor : 0;
}

uint8* QvMemWriter::getCurrentPointer() const
{
    if (_block == nullptr || _block->getData() == nullptr) return nullptr;
    return _block->getData() + _start + _cursor;
}

uint32 QvMemWriter::_absoluteEnd() const
{
    if (_block == nullptr) return 0;
    // A limit fixes the window's end; without one the end follows the block's getSize, the logical
    // size for a store.
    return _limit != 0 ? _limit : _block->getSize();
}

int32 QvMemWriter::_growTo(uint64 end, bool overwrite)
{
    if (_block == nullptr) return QvError::eNotInitialized;
    if (end > UINT32_MAX) return QvError::eEnd;
    const uint32 size = _block->getSize();
    if (size >= end) return QvError::eNoError;
    // Only bytes from the present end on are written, so only growth from the
    // cursor's own position may skip the zeros.
    if (overwrite && _start + _cursor <= size) return _block->growForOverwrite(static_cast<uint32>(end));
    // Otherwise resize zeroes all it gains: a start of 100 over a 50-byte block leaves bytes 50 to
    // 99 as zeros.
    return _block->resize(static_cast<uint32>(end));
}

int32 QvMemWriter::_writeBigEndian(uint64 value, uint32 size, bool advance)
{
    const int32 code = reserve(size);
    if (qvFailed(code)) return code;
    uint8* bytes = getCurrentPointer();
    // Filled from the last byte back, so 0x1234 as two bytes is stored as 12 34.
    for (uint32 i = size; i > 0; --i) {
        bytes[i - 1] = static_cast<uint8>(value);
        value >>= 8;
    }
    if (advance) _cursor += size;
    return QvError::eNoError;
}
