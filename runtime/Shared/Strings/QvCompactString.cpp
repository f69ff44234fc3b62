/*
 * Keeps a UTF-16 text with 16-bit length and capacity, in a buffer from the QvAllocator given at
 * construction or in the shared one-character empty buffer that clear points to. Each write path
 * that needs room allocates a buffer of its own before writing, and _release never frees the
 * shared one. assign, append and prepend refuse texts of 65535 characters or more by answering
 * false. A source may lie inside the string's own buffer: assign moves it in place and _insert
 * copies it aside first.
 */
#include "runtime/Shared/Strings/QvCompactString.h"

#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "platform/text/AsciiCase.h"
#include "runtime/Shared/Memory/QvAllocator.h"
#include "runtime/Shared/Strings/QvCRTStrings.h"

namespace {

// One past the longest text: lengths are 16-bit and 65535 is never reached.
constexpr uint32 kRefusedLength = 65535;

void copyCharacters(QvChar* target, const QvChar* source, uint32 count)
{
    // A zero count skips the memcpy call entirely.
    if (count != 0) std::memcpy(target, source, count * sizeof(QvChar));
}

} // namespace

QvChar* QvCompactString::_sharedEmptyBuffer()
{
    // Only ever read: every write path first allocates a buffer of its own.
    static QvChar empty[1] = {0};
    return empty;
}

QvCompactString::QvCompactString(QvAllocator* allocator) : _allocator(allocator) {}

QvCompactString::QvCompactString(const QvChar* text, QvAllocator* allocator)
    : _allocator(allocator)
{
    assign(text);
}

QvCompactString::QvCompactString(const QvCompactString& other, QvAllocator* allocator)
    : _allocator(allocator)
{
    // The copy gets its storage from the allocator passed in, not from other's.
    assign(other._buffer, other._length);
}

QvCompactString& QvCompactString::operator=(const QvCompactString& other)
{
    if (this != &other) assign(other._buffer, other._length);
    return *this;
}

QvCompactString::~QvCompactString()
{
    _release(_buffer);
}

void QvCompactString::clear()
{
    _release(_buffer);
    _buffer = _sharedEmptyBuffer();
    _capacity = 1;
    _length = 0;
}

void QvCompactString::clearKeepingBuffer()
{
    // The shared empty buffer is never written.
    if (_buffer == _sharedEmptyBuffer()) return;
    _buffer[0] = 0;
    _length = 0;
}

bool QvCompactString::assign(const QvChar* text, uint32 count)
{
    if (text == nullptr || count == 0) {
        clear();
        return true;
    }
    if (count >= kRefusedLength) return false;
    if (_isInOwnBuffer(text)) {
        // A part of the own text: it fits where it already is.
        if (text + count > _buffer + _length) return false;
        std::memmove(_buffer, text, count * sizeof(QvChar));
    } else {
        // A buffer that is too small is dropped first, so a failed allocation leaves the string
        // empty with false returned; e.g. capacity 5 and count 5 need 6 characters with the
        // terminator.
        if (count >= _capacity) {
            clear();
            QvChar* buffer = _allocate(count + 1);
            if (buffer == nullptr) return false;
            _buffer = buffer;
            _capacity = static_cast<uint16>(count + 1);
        }
        copyCharacters(_buffer, text, count);
    }
    _buffer[count] = 0;
    _length = static_cast<uint16>(count);
    return true;
}

bool QvCompactString::assign(const QvChar* text)
{
    if (text == nullptr) {
        clear();
        return true;
    }
    // Scanning stops at the limit, so a text of 65535 characters or more is refused without
    // reading it to its end.
    const uint32 count = QvCRTStrings::boundedWcsLen(text, kRefusedLength);
    if (count >= kRefusedLength) return false;
    return assign(text, count);
}

bool QvCompactString::append(const QvChar* text, uint32 count)
{
    return _insert(text, count, Placement::Append);
}

bool QvCompactString::append(const QvChar* text)
{
    if (text == nullptr) return false;
    return append(text, QvCRTStrings::boundedWcsLen(text, kRefusedLength));
}

bool QvCompactString::appendFitting(const QvChar* text)
{
    if (text == nullptr) return false;
    // Appends at most kFittingLength - _length characters, cutting the text; a string already that
    // long appends nothing and answers true.
    const uint32 room = _length < kFittingLength ? kFittingLength - _length : 0;
    return append(text, QvCRTStrings::boundedWcsLen(text, room));
}

bool QvCompactString::prepend(const QvChar* text, uint32 count)
{
    return _insert(text, count, Placement::Prepend);
}

bool QvCompactString::prepend(const QvChar* text)
{
    if (text == nullptr) return false;
    return prepend(text, QvCRTStrings::boundedWcsLen(text, kRefusedLength));
}

bool QvCompactString::_insert(const QvChar* text, uint32 count, Placement placement)
{
    if (text == nullptr) return false;
    if (count == 0) return true;
    // Keeps newLength below 65535: at length 65000 a count of 535 is refused, 534 accepted.
    if (count >= kRefusedLength - _length) return false;
    const uint32 newLength = _length + count;

    // Text taken from the own buffer is set aside: the buffer moves or is rewritten.
    std::vector<QvChar> aside;
    // Copied aside because an in-place prepend shifts the very characters text points to.
    if (_isInOwnBuffer(text)) {
        if (text + count > _buffer + _length) return false;
        try {
            aside.assign(text, text + count);
        } catch (const std::bad_alloc&) {
            return false;
        }
        text = aside.data();
    }

    // Too small: old and new text are copied in the placement's order into a fresh buffer before
    // the old one is released.
    if (_capacity < newLength + 1) {
        QvChar* buffer = _allocate(newLength + 1);
        if (buffer == nullptr) return false;
        if (placement == Placement::Append) {
            copyCharacters(buffer, _buffer, _length);
            copyCharacters(buffer + _length, text, count);
        } else {
            copyCharacters(buffer, text, count);
            copyCharacters(buffer + count, _buffer, _length);
        }
        _release(_buffer);
        _buffer = buffer;
        _capacity = static_cast<uint16>(newLength + 1);
    } else if (placement == Placement::Append) {
        copyCharacters(_buffer + _length, text, count);
    } else {
        // In place, the old text shifts right by count before the new text is written in front.
        std::memmove(_buffer + count, _buffer, _length * sizeof(QvChar));
        copyCharacters(_buffer, text, count);
    }
    _buffer[newLength] = 0;
    _length = static_cast<uint16>(newLength);
    return true;
}

bool QvCompactString::equals(const QvChar* text) const
{
    // A null or empty text equals only an empty string.
    if (text == nullptr || text[0] == 0) return _length == 0;
    for (uint32 index = 0; index < _length; ++index) {
        // Stops at text's terminator, so a shorter text is never read past its end.
        if (text[index] == 0 || text[index] != _buffer[index]) return false;
    }
    return text[_length] == 0;
}

void QvCompactString::toLower()
{
    // Skipped when empty so the shared buffer is never written.
    if (_length != 0) platform::text::toLowerAscii(_buffer);
}

bool QvCompactString::_isInOwnBuffer(const QvChar* text) const
{
    // std::less orders pointers into unrelated arrays too.
    const std::less<const QvChar*> before;
    // True for any address in [_buffer, _buffer + _capacity), which includes the unused capacity
    // past the terminator.
    return !before(text, _buffer) && before(text, _buffer + _capacity);
}

QvChar* QvCompactString::_allocate(uint32 characters)
{
    return static_cast<QvChar*>(qvAllocate(_allocator, characters * sizeof(QvChar)));
}

void QvCompactString::_release(QvChar* buffer)
{
    if (buffer != _sharedEmptyBuffer()) qvFree(_allocator, buffer);
}
