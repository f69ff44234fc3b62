/*
 * An ASCII narrow string on QvNarrowStringTemplate, storing one byte per character, so character
 * and byte counts are equal. On top of the base buffer and its secure and locked flags it adds
 * searches, case-insensitive comparison, substrings, integer parsing and bounded formatting. All
 * search methods go through _checkSearch, which logs a null argument or a start outside the text
 * and makes them answer -1. format builds its output in a scratch buffer before it touches the
 * string's own buffer.
 */
#include "runtime/Shared/Strings/QvAsciiString.h"

#include <cstdarg>
#include <cstring>
#include <string_view>

#include "platform/text/AsciiCaseCompare.h"
#include "platform/text/NarrowToInteger.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvCRTStrings.h"
#include "runtime/Shared/Strings/QvFormatScratch.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Strings/QvTextConversion.h"

namespace {

// The format must hold exactly one %s, which receives the location text.
QvResult failureAt(int32 code, const QvChar* format, const char* file, int32 line, const char* function)
{
    const QvString location = QvDebug::locationText(file, line, function);
    return QvResult(code, format, location.getText());
}

void logAt(const QvChar* format, const char* file, int32 line, const char* function)
{
    const QvString location = QvDebug::locationText(file, line, function);
    QvDebug::logMessage(3, nullptr, nullptr, format, location.getText());
}

} // namespace

QvAsciiString::QvAsciiString()
{
    _defaultConstructorImpl();
}

QvAsciiString::QvAsciiString(const char* text, int32 count)
{
    _constructorImpl(text, count, count);
}

QvAsciiString::QvAsciiString(const QvAsciiString& other) : QvNarrowStringTemplate<QvAsciiString>()
{
    _copyConstructorImpl(other, -1);
}

QvAsciiString& QvAsciiString::operator=(const QvAsciiString& other)
{
    QvNarrowStringBase::operator=(other);
    return *this;
}

// With one byte per character the count is the byte count, so the bytes themselves are never read.
int32 QvAsciiString::countChars(const char* /*bytes*/, int32 byteCount) const
{
    return byteCount;
}

// A negative charCount or byteLimit means no bound; when both are set, the smaller applies. The
// terminator is counted only if there is room below the limit. With both bounds -1, a found length
// of 3 and terminate, the result is 4; with byteLimit 3, it stays 3.
QvResult QvAsciiString::byteCountFor(const char* text, int32 charCount, int32& byteLimit, bool terminate) const
{
    if (text == nullptr) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    int32 limit = byteLimit;
    if (charCount >= 0 && (limit < 0 || charCount < limit)) limit = charCount;
    const uint32 found = QvTextConversion::boundedByteLength(text, limit < 0 ? UINT32_MAX : static_cast<uint32>(limit));
    int32 bytes = static_cast<int32>(found);
    if (terminate && (limit < 0 || bytes < limit)) ++bytes;
    byteLimit = bytes;
    return QvResult(QvError::eNoError);
}

QvResult QvAsciiString::assignWide(const QvChar* text)
{
    return _assignWideWith(text, QvTextConversion::ansiLengthOfUTF16, QvTextConversion::utf16ToAnsi);
}

int32 QvAsciiString::find(const char* text, int32 start) const
{
    if (!_checkSearch(text, start, QV_LOCATION)) return -1;
    // Only the used bytes are searched, so a match cannot run past the text. An empty search text
    // matches at start.
    const std::string_view haystack(_data, static_cast<std::size_t>(_numBytesUsed));
    const std::size_t found = haystack.find(text, static_cast<std::size_t>(start));
    return found == std::string_view::npos ? -1 : static_cast<int32>(found);
}

int32 QvAsciiString::find(const QvAsciiString& text, int32 start) const
{
    return find(text.getText(), start);
}

int32 QvAsciiString::findFirstOf(const char* set, int32 start) const
{
    if (!_checkSearch(set, start, QV_LOCATION)) return -1;
    // inSet true finds the first character that is in the set; findFirstNotOf passes false to find
    // the first that is not.
    return _findFirst(set, start, true);
}

int32 QvAsciiString::findFirstNotOf(const char* set, int32 start) const
{
    if (!_checkSearch(set, start, QV_LOCATION)) return -1;
    return _findFirst(set, start, false);
}

QvResult QvAsciiString::compareNoCase(const char* text, int32 count) const
{
    // A negative count compares the whole strings; otherwise at most count characters are
    // compared. The order comes back as status codes.
    if (text == nullptr) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    const int order = count < 0 ? platform::text::compareAsciiNoCase(_data, text)
                                : platform::text::compareAsciiNoCase(_data, text, static_cast<std::size_t>(count));
    if (order < 0) return QvResult(QvStatus::eLessThan);
    if (order > 0) return QvResult(QvStatus::eGreaterThan);
    return QvResult(QvStatus::eEqualTo);
}

// A start outside the text gives an empty string; a negative or oversized count is clipped to the
// rest. For example, "hello" with start 1 and count 10 gives rest 4 and "ello".
QvAsciiString QvAsciiString::substr(int32 start, int32 count) const
{
    QvAsciiString part;
    // The secure flag is set on the part before any byte is copied into it.
    part.setSecure(_secure);
    if (start < 0 || start >= _numBytesUsed) return part;
    const int32 rest = _numBytesUsed - start;
    const int32 length = count < 0 || count > rest ? rest : count;
    const QvResult result = part._assignBytes(_data + start, length, length, false);
    // A failed assignment is only logged; the caller still receives part and no error.
    QvResult::logIfFailed(3, result, QV_LOCATION);
    return part;
}

QvResult QvAsciiString::toInt32(int32& value, int32 radix) const
{
    // Radix 2 to 36 covers the digits 0-9 and the letters a-z.
    if (radix < 2 || radix > 36) {
        const QvString location = QvDebug::locationText(QV_LOCATION);
        return QvResult(QvError::eBadParameter, u"Radix %d in %s", radix, location.getText());
    }
    const char* end = nullptr;
    bool outOfRange = false;
    const int32 parsed = platform::text::narrowToInt32(_data, &end, radix, &outOfRange);
    // Success needs at least one character parsed and no overflow; characters after the number are
    // not checked. On failure value is left unchanged.
    if (end != _data && !outOfRange) {
        value = parsed;
        return QvResult(QvError::eNoError);
    }
    const QvString location = QvDebug::locationText(QV_LOCATION);
    // A secret that is not a number must not reach a message (and from there a log).
    if (_secure) return QvResult(QvError::eBadFormat, u"String \"%s\" not a number in %s", u"(secure)", location.getText());
    return QvResult(QvError::eBadFormat, u"String \"%hs\" not a number in %s", _data, location.getText());
}

QvResult QvAsciiString::format(int32 maximum, const char* format, ...)
{
    if (format == nullptr) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    // A format that points into this string's own buffer is refused, because the buffer is cleared
    // and may be reallocated below.
    if (format >= _data && format < _data + _numBytesAllocated) {
        return QvResult::errorReturned(QvError::eBadParameter, QV_LOCATION);
    }
    if (_locked) return _lockedResult(u"QvNarrowStringBase", QV_LOCATION);
    // -1 means the current buffer less its terminator; with 32 bytes allocated, maximum is 31 and
    // size 32, so no reallocation is needed.
    if (maximum == -1) maximum = static_cast<int32>(_numBytesAllocated) - 1;
    if (maximum == 0) return failureAt(QvError::eSomeError, u"Not enough room in %s", QV_LOCATION);
    // INT32_MAX is refused because maximum + 1 would overflow.
    if (maximum < 0 || maximum == INT32_MAX) {
        return failureAt(QvError::eBadParameter, u"Negative length in %s", QV_LOCATION);
    }

    // The output is made apart first: an argument may point into this string's
    // text, which reallocating or clearing the buffer would destroy.
    const uint32 size = static_cast<uint32>(maximum) + 1;
    QvFormatScratch<char> scratch(_secure);
    char* output = scratch.get(size);
    if (output == nullptr) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    uint32 written = 0;
    va_list args;
    va_start(args, format);
    const int32 code = QvCRTStrings::formatBoundedNarrow(output, size, maximum, format, args, &written);
    va_end(args);
    // On any failure except truncation the string ends empty but the failure code is still
    // returned; truncation keeps the cut text and answers eTruncated.
    if (code != QvError::eNoError && code != QvStatus::eTruncated) written = 0;

    // The buffer is resized to exactly maximum + 1 whenever it differs, so it can shrink as well
    // as grow.
    if (_numBytesAllocated != size) {
        QvResult result = setNumBytesAllocated(maximum + 1, 0);
        if (result.failed()) {
            result = QvResult::errorReturned(result, QV_LOCATION);
            result.appendMessage(u"Unexpected error in QvAsciiString::format()");
            return result;
        }
    }
    // The whole buffer is zeroed, so no earlier text survives past the new end.
    std::memset(_data, 0, _numBytesAllocated);
    std::memcpy(_data, output, written);
    _data[written] = 0;
    _numBytesUsed = static_cast<int32>(written);
    _numChars = static_cast<int32>(written);
    return QvResult(code);
}

int32 QvAsciiString::_findFirst(const char* set, int32 start, bool inSet) const
{
    for (int32 index = start; index < _numBytesUsed; ++index) {
        // strchr also matches the set's terminating zero, so a zero byte in the text counts as a
        // member of every set.
        const bool found = std::strchr(set, _data[index]) != nullptr;
        if (found == inSet) return index;
    }
    return -1;
}

bool QvAsciiString::_checkSearch(const void* argument, int32 start, const char* file, int32 line,
                                 const char* function) const
{
    if (argument == nullptr) {
        logAt(u"NULL pointer in %s", file, line, function);
        return false;
    }
    // A start equal to the used length is refused, so a search of an empty string always logs and
    // answers -1.
    if (start < 0 || start >= _numBytesUsed) {
        logAt(u"Bounds check failed in %s", file, line, function);
        return false;
    }
    return true;
}
