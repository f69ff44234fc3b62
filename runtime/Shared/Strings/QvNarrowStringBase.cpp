/*
 * Keeps the 8-bit string's buffer, byte count and character count consistent across assignment,
 * append, resizing and direct writes. _assignBytes is the shared path for byte texts, and
 * _assignWideWith is the shared path for wide texts. _assignWideWith goes through
 * getWritableBuffer and setLength, the same lock interval a caller uses. Every buffer change
 * passes through _replaceBuffer or _releaseBuffer. Both wipe the old allocation when the string is
 * secure, so the secure flag must be set before a secret lands in a buffer that might later be
 * dropped.
 */
#include "runtime/Shared/Strings/QvNarrowStringBase.h"

#include <algorithm>
#include <cstring>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Memory/QvAllocator.h"
#include "runtime/Shared/Strings/QvSecureZero.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Strings/QvTextConversion.h"

namespace {

QvResult noError()
{
    return QvResult(QvError::eNoError);
}

// A code with a message that ends in the location text.
QvResult failureAt(int32 code, const QvChar* format, const char* file, int32 line, const char* function)
{
    // QV_LOCATION at the call sites supplies the file, line and function arguments, and the
    // location text fills the format's trailing %s.
    const QvString location = QvDebug::locationText(file, line, function);
    return QvResult(code, format, location.getText());
}

} // namespace

QvNarrowStringBase::~QvNarrowStringBase()
{
    _releaseBuffer();
}

QvResult QvNarrowStringBase::setNumBytesAllocated(int32 byteCount, char fill)
{
    if (_locked) return _lockedResult(_kindName(), QV_LOCATION);
    if (byteCount < 0) return failureAt(QvError::eBadParameter, u"Negative length in %s", QV_LOCATION);
    if (byteCount <= 1) {
        _releaseBuffer();
        return noError();
    }
    // A kind may change the size of a request that cuts the text; the base keeps it as asked.
    if (byteCount - 1 < _numBytesUsed) byteCount = _sizeForCut(byteCount);
    if (byteCount <= 1) {
        _releaseBuffer();
        return noError();
    }

    char* fresh = static_cast<char*>(qvAllocate(nullptr, static_cast<std::size_t>(byteCount)));
    if (fresh == nullptr) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    // With byteCount 10 and 4 bytes used, copied is 4, bytes 4 to 9 get the fill, and byte 4 is
    // then zeroed. With 20 bytes used, copied is 9 and only byte 9 takes the fill before it
    // becomes the terminator.
    const int32 copied = std::min(byteCount - 1, _numBytesUsed);
    std::memcpy(fresh, _data, static_cast<std::size_t>(copied));
    std::memset(fresh + copied, fill, static_cast<std::size_t>(byteCount - copied));
    // The text stays terminated whatever the fill byte.
    fresh[copied] = 0;
    _replaceBuffer(fresh, static_cast<uint32>(byteCount));
    _numBytesUsed = copied;
    // A cut can end inside a multi-byte character, so the count is taken again from the bytes kept
    // rather than scaled.
    _numChars = countChars(_data, copied);
    return noError();
}

QvNarrowStringBase& QvNarrowStringBase::operator=(const char* text)
{
    // A byte limit of -1 reads up to the terminator; a failure leaves the old text in place.
    QvResult::logIfFailed(3, _assignBytes(text != nullptr ? text : "(null)", -1, -1, false), QV_LOCATION);
    return *this;
}

QvNarrowStringBase& QvNarrowStringBase::operator=(const QvNarrowStringBase& other)
{
    if (this == &other) return *this;
    // The other's used bytes bound the copy, so nothing past its terminator is read.
    const QvResult result = _assignBytes(other._data, -1, other._numBytesUsed, false);
    // The flag follows only a successful copy; setSecure then wipes this string's stale tail if it
    // leaves the secure state.
    if (result.succeeded()) setSecure(other._secure);
    QvResult::logIfFailed(3, result, QV_LOCATION);
    return *this;
}

QvResult QvNarrowStringBase::assign(const QvString& text)
{
    // Secure before the secret arrives, so no buffer released meanwhile keeps it.
    const bool wasSecure = _secure;
    if (text.isSecure()) _secure = true;
    const QvResult result = assignWide(text.getText());
    if (result.failed()) {
        // After a failure the string stays secure if the source was secret, because a conversion
        // may already have written part of it.
        _secure = wasSecure || text.isSecure();
        return QvResult::errorReturned(result, QV_LOCATION);
    }
    setSecure(text.isSecure());
    return result;
}

QvNarrowStringBase& QvNarrowStringBase::operator+=(const QvNarrowStringBase& other)
{
    // Appending a string to itself is refused inside _assignBytes, because its bytes lie in this
    // buffer.
    const QvResult result = _assignBytes(other._data, -1, other._numBytesUsed, true);
    if (result.succeeded() && other._secure) _secure = true;
    QvResult::logIfFailed(3, result, QV_LOCATION);
    return *this;
}

QvNarrowStringBase& QvNarrowStringBase::operator+=(const char* text)
{
    QvResult::logIfFailed(3, _assignBytes(text, -1, -1, true), QV_LOCATION);
    return *this;
}

int32 QvNarrowStringBase::startsWith(const char* text) const
{
    if (text == nullptr) return QvError::eNullPointer;
    const std::size_t length = std::strlen(text);
    // A prefix longer than the text cannot match; an empty prefix gives eYes.
    if (length > static_cast<std::size_t>(_numBytesUsed)) return QvStatus::eNo;
    return std::memcmp(_data, text, length) == 0 ? QvStatus::eYes : QvStatus::eNo;
}

int32 QvNarrowStringBase::isEmpty() const
{
    return _numChars == 0 ? QvStatus::eYes : QvStatus::eNo;
}

void QvNarrowStringBase::setSecure(bool secure)
{
    // The inline byte only ever holds the terminator, so there is nothing after it to wipe.
    if (_secure && !secure && _data != &_inlineByte) {
        secureZero(_data + _numBytesUsed, _numBytesAllocated - static_cast<uint32>(_numBytesUsed));
    }
    _secure = secure;
}

void QvNarrowStringBase::clear()
{
    // Only the used bytes are wiped; the bytes after the terminator keep whatever they held.
    if (_secure) secureZero(_data, static_cast<std::size_t>(_numBytesUsed));
    _data[0] = 0;
    _numBytesUsed = 0;
    _numChars = 0;
}

char* QvNarrowStringBase::getWritableBuffer(uint32 size)
{
    if (_locked) {
        const QvString location = QvDebug::locationText(QV_LOCATION);
        QvDebug::logMessage(3, nullptr, nullptr, u"QvNarrowStringBase was already locked in %s", location.getText());
        return nullptr;
    }
    if (_numBytesAllocated < size) {
        const QvResult result =
            size > INT32_MAX ? QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION)
                             : setNumBytesAllocated(static_cast<int32>(size), 0);
        // The old, smaller buffer is still handed out and the string still locks, so callers check
        // getNumBytesAllocated, as _assignWideWith does.
        if (result.failed()) result.logError(u"Failure in QvNarrowStringBase::getWritableBuffer");
    }
    _locked = true;
    return _data;
}

void QvNarrowStringBase::setLength(int32 length)
{
    const uint32 largest = _numBytesAllocated - 1;
    // With -1, the scan stops at the buffer's end when no zero byte was written.
    uint32 used = length < 0 ? QvTextConversion::boundedByteLength(_data, _numBytesAllocated)
                             : static_cast<uint32>(length);
    // A caller that filled the whole buffer (or asked for more) must not leave it unterminated.
    used = std::min(used, largest);
    _data[used] = 0;
    _numBytesUsed = static_cast<int32>(used);
    _numChars = countChars(_data, _numBytesUsed);
    _locked = false;
}

void QvNarrowStringBase::_defaultConstructorImpl()
{
    // In a constructor this only resets the fields to the inline byte, since no heap buffer exists
    // yet.
    _releaseBuffer();
    _locked = false;
}

void QvNarrowStringBase::_constructorImpl(const char* text, int32 charCount, int32 byteLimit)
{
    _defaultConstructorImpl();
    if (text == nullptr) {
        QvDebug::logMessage(3, nullptr, nullptr,
                            u"NULL pointer passed to QvNarrowStringBase::_constructorImpl(char*, int32, int32)");
        return;
    }
    QvResult::logIfFailed(3, _assignBytes(text, charCount, byteLimit, false), QV_LOCATION);
}

void QvNarrowStringBase::_copyConstructorImpl(const QvNarrowStringBase& other, int32 charCount)
{
    _defaultConstructorImpl();
    // Secure before the copy, so the buffer that receives the secret is wiped when it is released.
    if (other._secure) _secure = true;
    QvResult::logIfFailed(3, _assignBytes(other._data, charCount, other._numBytesUsed, false), QV_LOCATION);
}

int32 QvNarrowStringBase::_sizeForCut(int32 byteCount) const
{
    return byteCount;
}

QvResult QvNarrowStringBase::_assignWideWith(const QvChar* text, MeasureWide measure, ConvertWide convert)
{
    if (_locked) return _lockedResult(_kindName(), QV_LOCATION);
    if (text == nullptr) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    // The measure includes the terminator, so the conversion below gets room for it.
    const int32 required = measure(text, true);
    char* buffer = getWritableBuffer(static_cast<uint32>(required));
    // getWritableBuffer locks even when it fails to grow, so the lock is undone here before
    // returning.
    if (buffer == nullptr || _numBytesAllocated < static_cast<uint32>(required)) {
        _locked = false;
        return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    }
    convert(buffer, text, required, true);
    // The length comes from the terminator the conversion wrote, and the characters are counted
    // from it.
    setLength(-1);
    return noError();
}

QvResult QvNarrowStringBase::_assignBytes(const char* text, int32 charCount, int32 byteLimit, bool append)
{
    if (_locked) return _lockedResult(u"QvNarrowStringBase", QV_LOCATION);
    if (text == nullptr) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    // A source inside this buffer could be freed by the reallocation below before it is copied.
    if (_isInOwnBuffer(text)) return QvResult::errorReturned(QvError::eBadParameter, QV_LOCATION);

    int32 byteCount = byteLimit;
    // The text's byte count replaces byteCount, limited by both charCount and the byte limit,
    // without a terminator.
    const QvResult measured = byteCountFor(text, charCount, byteCount, false);
    if (measured.failed()) return QvResult::errorReturned(measured, QV_LOCATION);

    const int32 kept = append ? _numBytesUsed : 0;
    // The sum is taken in 64 bits so that kept plus new bytes cannot wrap before the check.
    if (static_cast<int64>(kept) + byteCount >= INT32_MAX) {
        return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    }
    const uint32 total = static_cast<uint32>(kept + byteCount);
    // The buffer needs total + 1 bytes for the terminator. For example, 5 kept bytes plus 3 new
    // ones in a 6-byte buffer allocate 9.
    if (total >= _numBytesAllocated) {
        char* fresh = static_cast<char*>(qvAllocate(nullptr, total + 1));
        if (fresh == nullptr) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
        std::memcpy(fresh, _data, static_cast<std::size_t>(kept));
        _replaceBuffer(fresh, total + 1);
    }
    std::memcpy(_data + kept, text, static_cast<std::size_t>(byteCount));
    _data[total] = 0;
    _numBytesUsed = static_cast<int32>(total);
    // Only the new bytes are counted; an append adds them to the count already held.
    _numChars = (append ? _numChars : 0) + countChars(_data + kept, byteCount);
    return noError();
}

QvResult QvNarrowStringBase::_lockedResult(const QvChar* kindName, const char* file, int32 line,
                                           const char* function) const
{
    const QvString location = QvDebug::locationText(file, line, function);
    return QvResult(QvError::eNoAccess, u"%s was already locked in %s", kindName, location.getText());
}

bool QvNarrowStringBase::_isInOwnBuffer(const char* text) const
{
    // The whole allocation counts, including the bytes past the terminator.
    return text >= _data && text < _data + _numBytesAllocated;
}

void QvNarrowStringBase::_releaseBuffer()
{
    // The inline byte is a member, not a heap block, so it is never freed.
    if (_data != &_inlineByte) {
        if (_secure) secureZero(_data, _numBytesAllocated);
        qvFree(nullptr, _data);
    }
    _data = &_inlineByte;
    _inlineByte = 0;
    _numBytesAllocated = 1;
    _numBytesUsed = 0;
    _numChars = 0;
}

void QvNarrowStringBase::_replaceBuffer(char* fresh, uint32 size)
{
    if (_data != &_inlineByte) {
        if (_secure) secureZero(_data, _numBytesAllocated);
        qvFree(nullptr, _data);
    }
    _data = fresh;
    _numBytesAllocated = size;
}
