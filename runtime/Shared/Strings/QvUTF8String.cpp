#include "runtime/Shared/Strings/QvUTF8String.h"

#include <cstdint>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvTextConversion.h"

namespace {

// The length of the form a lead byte announces; 0 for bytes that lead no valid form.
int32 announcedLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xC0 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    return 0;
}

// Steps over up to `count` characters (-1: all) of a zero-terminated text. No
// step ends beyond stepLimit - 1 (stepLimit -1: no limit) and no byte at or
// beyond readLimit is read (-1: none); a form that reaches readLimit unfinished
// might go on past it and is not stepped over. With `terminate`, one more byte
// when the stepping stopped before `count` and stepLimit leaves room for it.
int32 stepOverCharacters(const char* text, int32 count, int64 stepLimit, int64 readLimit, bool terminate)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    int64 offset = 0;
    int32 steps = 0;
    bool stoppedEarly = true;
    for (;;) {
        if (count >= 0 && steps >= count) {
            stoppedEarly = false;
            break;
        }
        if (stepLimit >= 0 && offset >= stepLimit - 1) break;
        if (readLimit >= 0 && offset >= readLimit) break;
        if (bytes[offset] == 0) break;
        const int64 readable = readLimit >= 0 ? readLimit - offset : -1;
        int32 used = 0;
        QvTextConversion::decodeUTF8Character(text + offset, static_cast<int32>(std::min<int64>(readable, INT32_MAX)),
                                              &used);
        if (stepLimit >= 0 && offset + used > stepLimit - 1) break;
        if (readLimit >= 0 && offset + used == readLimit && used != announcedLength(bytes[offset])) break;
        offset += used;
        ++steps;
    }
    if (terminate && stoppedEarly && (stepLimit < 0 || offset + 1 < stepLimit)) ++offset;
    return static_cast<int32>(offset);
}

} // namespace

QvUTF8String::QvUTF8String()
{
    _defaultConstructorImpl();
}

QvUTF8String::QvUTF8String(const char* text, int32 charCount, int32 byteLimit)
{
    _constructorImpl(text, charCount, byteLimit);
}

QvUTF8String::QvUTF8String(const QvUTF8String& other) : QvNarrowStringTemplate<QvUTF8String>()
{
    _copyConstructorImpl(other, -1);
}

QvUTF8String& QvUTF8String::operator=(const QvUTF8String& other)
{
    QvNarrowStringBase::operator=(other);
    return *this;
}

int32 QvUTF8String::countChars(const char* bytes, int32 byteCount) const
{
    return QvTextConversion::utf16LengthOfUTF8(bytes, byteCount, false);
}

QvResult QvUTF8String::byteCountFor(const char* text, int32 charCount, int32& byteLimit, bool terminate) const
{
    if (text == nullptr) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    // The step limit is one above the byte limit, so the answer never exceeds it;
    // bytes are read only below the byte limit itself.
    const int64 stepLimit = byteLimit < 0 ? -1 : static_cast<int64>(byteLimit) + 1;
    const int64 readLimit = byteLimit < 0 ? -1 : byteLimit;
    byteLimit = stepOverCharacters(text, charCount, stepLimit, readLimit, terminate);
    return QvResult(QvError::eNoError);
}

QvResult QvUTF8String::assignWide(const QvChar* text)
{
    return _assignWideWith(text, QvTextConversion::utf8LengthOfUTF16, QvTextConversion::utf16ToUTF8);
}

int32 QvUTF8String::_sizeForCut(int32 byteCount) const
{
    if (_data[byteCount - 1] == 0) {
        QvDebug::logMessage(3, nullptr, nullptr,
                            u"QvUTF8String::setNumBytesAllocated - internal consistency BAD - found NULL prior to "
                            u"_numBytesUsed");
        return byteCount;
    }
    // Step over the character that starts at byteCount - 2; the terminator at
    // _numBytesUsed may be read, nothing after it.
    const int32 start = byteCount - 2;
    const int64 limit = static_cast<int64>(_numBytesUsed) + 1 - start;
    return start + stepOverCharacters(_data + start, 1, limit, limit, false) + 1;
}
