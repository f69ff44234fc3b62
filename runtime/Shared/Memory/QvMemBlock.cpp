/*
 * Implements a byte buffer whose storage is exactly as long as its size. Without an allocator,
 * sizes 0 and 1 live in an inline byte and larger sizes in memory from qvAllocate. With an
 * allocator, every non-empty size comes from it and an empty block holds null. Every size change
 * goes through _reallocate: resize zeroes the bytes it gains, while growForOverwrite leaves them
 * for write and setData to fill. _freeBuffer is the single release path and zeroes the buffer
 * first when the secure flag is set, so the flag has to be raised before a buffer holding secrets
 * is let go; the hex and Base64 conversions pass the flag between block and text.
 */
#include "runtime/Shared/Memory/QvMemBlock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Memory/QvAllocator.h"
#include "runtime/Shared/Strings/QvBase64.h"
#include "runtime/Shared/Strings/QvSecureZero.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

// Indexed by a nibble from 0 to 15, giving upper-case digits; the byte 0x3C gives '3' and then
// 'C'.
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Digit value of one UTF-16 unit in either case, or -1 for any other unit.
int hexValue(QvChar c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// True only when the pointer addresses one of the `size` bytes from buffer; it detects a source
// that aliases the block's own storage, which growth may move or free.
bool liesWithin(const void* pointer, const uint8* buffer, uint32 size)
{
    const auto* bytes = static_cast<const uint8*>(pointer);
    return buffer != nullptr && bytes >= buffer && bytes < buffer + size;
}

} // namespace

// Without an allocator the block starts on the inline byte with size 0; with one, _data starts
// null and even a 1-byte block is allocated from it.
QvMemBlock::QvMemBlock(QvAllocator* allocator)
    : _allocator(allocator), _data(allocator != nullptr ? nullptr : &_inlineByte)
{
}

QvMemBlock::QvMemBlock(const QvMemBlock& other, QvAllocator* allocator) : QvMemBlock(allocator)
{
    // The flag is copied before the bytes, so any buffer that receives them is already zeroed when
    // it is freed.
    _secure = other._secure;
    // A failed copy is logged at level 3 and leaves the block empty.
    QvResult::logIfFailed(3, setData(other.getData(), other.getSize()), QV_LOCATION);
}

QvMemBlock::QvMemBlock(const void* bytes, uint32 size, QvAllocator* allocator) : QvMemBlock(allocator)
{
    QvResult::logIfFailed(2, setData(bytes, size), QV_LOCATION);
}

QvMemBlock& QvMemBlock::operator=(const QvMemBlock& other)
{
    if (this == &other) return *this;
    const QvResult result = setData(other.getData(), other.getSize());
    // On failure the old bytes stay, and so does the flag that guards them.
    if (result.succeeded()) _secure = other._secure;
    QvResult::logIfFailed(3, result, QV_LOCATION);
    return *this;
}

QvMemBlock::~QvMemBlock()
{
    _freeBuffer();
    // The inline byte is never released, so it is zeroed here rather than by _freeBuffer.
    if (_secure) secureZero(&_inlineByte, sizeof _inlineByte);
}

// Virtual: in a QvMemStore this is the logical size, which find, write, equals, lessThan and the
// conversions then use, while _reallocate and _freeBuffer work on _size, the buffer's true length.
uint32 QvMemBlock::getSize() const
{
    return _size;
}

int32 QvMemBlock::resize(uint32 newSize)
{
    // zeroFrom is the old size, so every byte the block gains is zeroed.
    return _reallocate(newSize, _size);
}

int32 QvMemBlock::growForOverwrite(uint32 newSize)
{
    // zeroFrom is newSize, so no byte the block gains is zeroed.
    return _reallocate(newSize, newSize);
}

int32 QvMemBlock::_reallocate(uint32 newSize, uint32 zeroFrom)
{
    // An unchanged size returns before anything is freed or copied.
    if (newSize == _size) return QvError::eNoError;

    // Only without an allocator. Byte 0 is read into kept before _freeBuffer releases the buffer:
    // 5 bytes cut to 1 keep their first byte inline, and 0 grown to 1 gives a zero byte.
    if (_usesInlineByte(newSize)) {
        const uint8 kept = newSize == 1 && _size > 0 ? _data[0] : 0;
        _freeBuffer();
        _data = &_inlineByte;
        _inlineByte = kept;
        _size = newSize;
        return QvError::eNoError;
    }
    // Reached only with an allocator, since sizes 0 and 1 without one returned above.
    if (newSize == 0) {
        // With an allocator an empty block holds no buffer at all.
        _freeBuffer();
        _size = 0;
        return QvError::eNoError;
    }

    // The prefix that survives: 10 bytes resized to 4 keep 4, and resized to 16 keep all 10.
    const uint32 kept = std::min(_size, newSize);
    // A heap buffer that holds no secret grows in place where the heap can.
    const bool reallocatable = _allocator == nullptr && !_secure && _data != nullptr && _data != &_inlineByte;
    // When realloc fails, the old buffer is still valid and still owned, so the block stays as it
    // was.
    uint8* fresh = reallocatable ? static_cast<uint8*>(std::realloc(_data, newSize)) : nullptr;
    // A failed realloc is not retried through _allocate; other blocks request a fresh buffer.
    // Either failure returns before any field changes.
    if (fresh == nullptr && (reallocatable || qvFailed(_allocate(newSize, &fresh)))) {
        // Named after the public call, as the log line always was.
        const QvString location = QvDebug::locationText(__FILE__, __LINE__, "resize");
        QvDebug::logAssertionFormat(u"QvMemBlock - resize allocation failed, size = %Iu", location.getText(),
                                    static_cast<std::size_t>(newSize));
        return QvError::eNoMemory;
    }
    // After realloc the prefix is already in place and the old pointer is gone, so only the copy
    // path copies and frees. _freeBuffer resets _data, which is replaced just below.
    if (!reallocatable) {
        if (kept > 0) std::memcpy(fresh, _data, kept);
        _freeBuffer();
    }
    // Zeroing starts at the larger of kept and zeroFrom, capped at newSize. For 10 bytes grown to
    // 16, zeroFrom 10 zeroes bytes 10 to 15 and zeroFrom 16 zeroes none. A shrink zeroes nothing,
    // since kept equals newSize.
    const uint32 zeroStart = std::max(kept, std::min(zeroFrom, newSize));
    if (newSize > zeroStart) std::memset(fresh + zeroStart, 0, newSize - zeroStart);
    _data = fresh;
    _size = newSize;
    return QvError::eNoError;
}

// Compares the run at each offset in turn. The bound is written as size - offset so it cannot
// wrap: size 5, a 2-byte run and start 1 try offsets 1 to 3.
int32 QvMemBlock::find(const void* bytes, uint32 length, uint32 start) const
{
    const uint32 size = getSize();
    if (bytes == nullptr || length == 0 || length > size || start >= size) return -1;
    const uint8* data = getData();
    for (uint32 offset = start; size - offset >= length; ++offset) {
        if (std::memcmp(data + offset, bytes, length) == 0) return static_cast<int32>(offset);
    }
    return -1;
}

int32 QvMemBlock::find(const QvMemBlock& other, int32 length, uint32 start) const
{
    const uint32 otherSize = other.getSize();
    // A negative length other than -1 finds nothing; length 0 passes to the other overload, which
    // answers -1.
    if (length < -1 || (length >= 0 && static_cast<uint32>(length) > otherSize)) return -1;
    return find(other.getData(), length == -1 ? otherSize : static_cast<uint32>(length), start);
}

QvResult QvMemBlock::write(const void* bytes, uint32 length, uint32 offset)
{
    // An empty write succeeds even with null bytes and never grows the block.
    if (length == 0) return QvResult(QvError::eNoError);
    if (bytes == nullptr) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    // The end is summed in 64 bits, so offset + length cannot wrap; an end past 32 bits is
    // eBadParameter.
    const uint64 end = static_cast<uint64>(offset) + length;
    if (end > UINT32_MAX) return QvResult::errorReturned(QvError::eBadParameter, QV_LOCATION);

    const uint8* source = static_cast<const uint8*>(bytes);
    const uint32 size = getSize();
    if (end > size) {
        // Growing keeps the old bytes, so a source inside the old buffer is found
        // again at the same offset of the new one.
        const bool inOwnBuffer = liesWithin(bytes, _data, _size);
        const std::size_t sourceOffset = inOwnBuffer ? static_cast<std::size_t>(source - _data) : 0;
        // The copy covers every new byte unless the offset leaves a gap, which reads as zeros.
        const int32 code = offset <= size ? growForOverwrite(static_cast<uint32>(end)) : resize(static_cast<uint32>(end));
        // A failed growth leaves the block unchanged and copies nothing.
        if (qvFailed(code)) return QvResult::errorReturned(code, QV_LOCATION);
        if (inOwnBuffer) source = _data + sourceOffset;
    }
    // memmove, because a source inside the block may overlap the destination.
    std::memmove(getData() + offset, source, length);
    return QvResult(QvError::eNoError);
}

QvResult QvMemBlock::setData(const void* bytes, uint32 length)
{
    if (length > 0 && bytes == nullptr) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    // Checked against _size, the whole buffer, so in a store a run in the spare capacity also
    // counts as the block's own.
    const bool inOwnBuffer = length > 0 && liesWithin(bytes, _data, _size);
    if (inOwnBuffer) {
        // A run of the own buffer: move it to the front, where the resize keeps it.
        const auto* source = static_cast<const uint8*>(bytes);
        // The run is clamped to the bytes from source to the buffer's end before being moved to
        // offset 0.
        length = std::min<uint32>(length, static_cast<uint32>(_data + _size - source));
        std::memmove(_data, source, length);
    }
    // Every byte up to the new length is copied next (or was moved to the front).
    const int32 code = growForOverwrite(length);
    if (qvFailed(code)) return QvResult::errorReturned(code, QV_LOCATION);
    // The copy follows growth, so it lands in the buffer the block now holds.
    if (length > 0 && !inOwnBuffer) std::memcpy(getData(), bytes, length);
    return QvResult(QvError::eNoError);
}

bool QvMemBlock::equals(const QvMemBlock& other) const
{
    if (this == &other) return true;
    const uint32 size = getSize();
    if (size != other.getSize()) return false;
    // Sizes come from getSize, so stores compare by logical size; two empty blocks are equal
    // without their buffers being read.
    return size == 0 || std::memcmp(getData(), other.getData(), size) == 0;
}

bool QvMemBlock::lessThan(const QvMemBlock& other) const
{
    if (this == &other) return false;
    const uint32 size = getSize();
    const uint32 otherSize = other.getSize();
    if (size != otherSize) return size < otherSize;
    // {FF} sorts before {00,00} because it is shorter; {01,02} sorts before {01,03} by memcmp.
    return size > 0 && std::memcmp(getData(), other.getData(), size) < 0;
}

QvResult QvMemBlock::toHex(QvString& out) const
{
    out.clear();
    // The flag is set before any digit is written, so the text's buffer is secure from the first
    // byte.
    out.setSecure(_secure);
    const uint32 size = getSize();
    if (size == 0) return QvResult(QvError::eNoError);

    const uint64 length = static_cast<uint64>(size) * 2;
    // Two characters per byte, counted in 64 bits; the check keeps length + 1 within int32. 3
    // bytes give 6 characters plus the terminator.
    if (length >= INT32_MAX) return QvResult::errorReturned(QvError::eVerifyFailed, QV_LOCATION);
    QvChar* text = out.getWritableBuffer(static_cast<uint32>(length) + 1);
    // The capacity is checked too, so the loop never writes past what the string provides.
    if (text == nullptr || out.getCapacity() < length + 1) {
        return QvResult::errorReturned(QvError::eVerifyFailed, QV_LOCATION);
    }
    const uint8* data = getData();
    for (uint32 i = 0; i < size; ++i) {
        // High nibble first: 0xA7 gives 'A' and then '7'.
        text[2 * i] = static_cast<QvChar>(kHexDigits[data[i] >> 4]);
        text[2 * i + 1] = static_cast<QvChar>(kHexDigits[data[i] & 0x0F]);
    }
    text[length] = 0;
    out.setLength(static_cast<int32>(length));
    return QvResult(QvError::eNoError);
}

QvResult QvMemBlock::fromHex(const QvString& text)
{
    const uint32 length = text.getLength();
    if (length % 2 != 0) return QvResult::errorReturned(QvError::eBadParameter, QV_LOCATION);
    const QvChar* characters = text.getText();
    // The whole text is checked before anything changes, so the resize below is reached only with
    // decodable text.
    for (uint32 i = 0; i < length; ++i) {
        if (hexValue(characters[i]) < 0) return QvResult::errorReturned(QvError::eBadParameter, QV_LOCATION);
    }

    // Secure while the old buffer is released when either side holds a secret.
    _secure = _secure || text.isSecure();
    const int32 code = resize(length / 2);
    if (qvFailed(code)) return QvResult::errorReturned(code, QV_LOCATION);
    uint8* data = getData();
    for (uint32 i = 0; i < length / 2; ++i) {
        // Pair i decodes characters 2i and 2i+1: "3c" gives 0x3C.
        data[i] = static_cast<uint8>(hexValue(characters[2 * i]) << 4 | hexValue(characters[2 * i + 1]));
    }
    // Once the new bytes are in, the flag follows the text alone, so a secure block loaded from
    // plain text becomes plain.
    _secure = text.isSecure();
    return QvResult(QvError::eNoError);
}

QvResult QvMemBlock::toBase64(QvString& out) const
{
    out.clear();
    out.setSecure(_secure);
    const uint32 size = getSize();
    static const uint8 kNoBytes = 0;
    // An empty block may hold a null buffer when it has an allocator, so a static byte gives
    // encode a non-null pointer.
    const uint8* data = size > 0 ? getData() : &kNoBytes;
    const QvResult result = QvBase64::encode(out, data, size, 0);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return result;
}

QvResult QvMemBlock::fromBase64(const QvString& text)
{
    // As in fromHex, the flag is raised before decode writes into this block, and only success
    // hands the block the text's flag.
    _secure = _secure || text.isSecure();
    const QvResult result = QvBase64::decode(*this, text);
    if (result.succeeded()) _secure = text.isSecure();
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return result;
}

int32 QvMemBlock::_allocate(uint32 size, uint8** out)
{
    *out = static_cast<uint8*>(qvAllocate(_allocator, size));
    return *out != nullptr ? QvError::eNoError : QvError::eNoMemory;
}

int32 QvMemBlock::_freeBuffer()
{
    // Neither the inline byte nor a null buffer is ever passed to qvFree.
    if (_data != nullptr && _data != &_inlineByte) {
        // Zeroes _size bytes, the buffer's full length, even in a store whose logical size is
        // smaller.
        if (_secure) secureZero(_data, _size);
        qvFree(_allocator, _data);
    }
    // Back to the state a new block starts in: the inline byte without an allocator, null with
    // one. _size is left for the caller to set.
    _data = _allocator != nullptr ? nullptr : &_inlineByte;
    return QvError::eNoError;
}
