/*
 * Reads big-endian integers, raw byte runs and counted UTF-8 strings from a window of a shared or
 * borrowed QvMemBlock, with a cursor measured from the window's start. Before each read, _has
 * checks that start + cursor + count fits both the window end and the block's current size, so the
 * block may change size between reads. The cursor moves only after a read succeeds. _absoluteEnd
 * recomputes the window end on every call, so an open-ended window follows a growing store.
 */
#include "runtime/Shared/Memory/QvMemReader.h"

#include <cstring>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

// A share that never deletes: the block belongs to the caller.
std::shared_ptr<QvMemBlock> borrow(QvMemBlock& block)
{
    // An aliasing shared_ptr with an empty owner: the pointer is usable but owned by no count, so
    // nothing is deleted when the last copy goes.
    return std::shared_ptr<QvMemBlock>(std::shared_ptr<QvMemBlock>(), &block);
}

} // namespace

QvMemReader::QvMemReader(QvMemBlock& block, uint32 start, uint32 end) : QvMemReader(borrow(block), start, end)
{
}

QvMemReader::QvMemReader(std::shared_ptr<QvMemBlock> block, uint32 start, uint32 end)
    : _block(std::move(block)), _start(start), _end(end != 0 && end < start ? start : end)
{
}

int32 QvMemReader::readByte(uint8* value, bool advance)
{
    // sizeof sets the width, and _readBigEndian stores through the matching type.
    return _readBigEndian(value, sizeof *value, advance);
}

int32 QvMemReader::readUInt16(uint16* value, bool advance)
{
    return _readBigEndian(value, sizeof *value, advance);
}

int32 QvMemReader::readUInt32(uint32* value, bool advance)
{
    return _readBigEndian(value, sizeof *value, advance);
}

int32 QvMemReader::readUInt64(uint64* value, bool advance)
{
    return _readBigEndian(value, sizeof *value, advance);
}

int32 QvMemReader::readBytes(void* destination, uint32 count)
{
    // Bounds come before the zero-count and null checks, so even an empty read answers eEnd
    // without a block.
    if (!_has(count)) return QvError::eEnd;
    if (count == 0) return QvError::eNoError;
    if (destination == nullptr) return QvError::eNullPointer;
    std::memcpy(destination, getCurrentPointer(), count);
    _cursor += count;
    return QvError::eNoError;
}

int32 QvMemReader::readString(QvString& out)
{
    uint32 count = 0;
    // Peeks the count without advancing, so any failure below leaves the cursor on the count.
    const int32 code = readUInt32(&count, false);
    if (qvFailed(code)) return code;
    if (count == 0) {
        out.clear();
        _cursor += 4;
        return QvError::eNoError;
    }
    // Keeps count + 4 from overflowing before _has checks it; a count of 10 needs 14 bytes from
    // the cursor.
    if (count > INT32_MAX - 4 || !_has(count + 4)) return QvError::eEnd;
    const QvResult result = out.assignUTF8(reinterpret_cast<const char*>(getCurrentPointer() + 4),
                                           static_cast<int32>(count));
    if (result.failed()) return result.getCode();
    // Count and text are passed together, and only after assignUTF8 succeeded.
    _cursor += count + 4;
    return QvError::eNoError;
}

int32 QvMemReader::skip(uint32 count)
{
    if (!_has(count)) {
        // A short skip parks the cursor at the window's end.
        _cursor = getLength();
        return QvError::eEnd;
    }
    _cursor += count;
    return QvError::eNoError;
}

int32 QvMemReader::setPosition(uint32 offset)
{
    // Checked against the window length only; each read then checks the block size itself.
    if (offset > getLength()) return QvError::eEnd;
    _cursor = offset;
    return QvError::eNoError;
}

uint32 QvMemReader::getLength() const
{
    const uint32 end = _absoluteEnd();
    // A start beyond the end gives 0 rather than a wrapped value.
    return end > _start ? end - _start : 0;
}

uint32 QvMemReader::getAvailable() const
{
    const uint32 length = getLength();
    return length > _cursor ? length - _cursor : 0;
}

const uint8* QvMemReader::getCurrentPointer() const
{
    if (_block == nullptr || _block->getData() == nullptr) return nullptr;
    return _block->getData() + _start + _cursor;
}

uint32 QvMemReader::_absoluteEnd() const
{
    if (_block == nullptr) return 0;
    // End 0 means getSize(), which for a store is its logical size.
    return _end != 0 ? _end : _block->getSize();
}

bool QvMemReader::_has(uint32 count) const
{
    // A window end beyond the block (a fixed end over a block that shrank) is
    // never read past the block itself.
    const uint64 needed = static_cast<uint64>(_start) + _cursor + count;
    return _block != nullptr && needed <= _absoluteEnd() && needed <= _block->getSize();
}

int32 QvMemReader::_readBigEndian(void* value, uint32 size, bool advance)
{
    if (!_has(size)) return QvError::eEnd;
    if (value == nullptr) return QvError::eNullPointer;
    const uint8* bytes = getCurrentPointer();
    uint64 number = 0;
    // Most significant byte first: bytes 12 34 read as 0x1234.
    for (uint32 i = 0; i < size; ++i) number = number << 8 | bytes[i];
    switch (size) {
    case 1: *static_cast<uint8*>(value) = static_cast<uint8>(number); break;
    case 2: *static_cast<uint16*>(value) = static_cast<uint16>(number); break;
    case 4: *static_cast<uint32*>(value) = static_cast<uint32>(number); break;
    default: *static_cast<uint64*>(value) = number; break;
    }
    if (advance) _cursor += size;
    return QvError::eNoError;
}
