#pragma once
// Safe printf-style formatting and integer-to-text routines.
//
// Formats keep the Windows C run-time's wide printf meanings on every platform:
// "%s" a UTF-16 text (const char16_t*), "%S" and "%hs" an 8-bit text, "%ls" wide,
// "%I64d" a 64-bit integer, "%I"/"%Iu" pointer-sized, "%l" the platform's long,
// "%#X" gives "0X1F", "%p" upper-case hex padded to the pointer width, "%e"/"%g"
// with a three-digit exponent. Arguments are C varargs as in printf.
// All routines return an int32 code (QvError/QvStatus); "size" counts characters
// including the terminator. They never throw and always leave a terminated text.

#include <cstdarg>

#include "runtime/Shared/Code/QvTypes.h"

namespace QvCRTStrings {

// The formatter's buffer holder: one algorithm serves a QvString and a heap buffer.
class IFormatBufferHolder
{
public:
    virtual ~IFormatBufferHolder() = default;
    // A buffer of at least `size` characters, or null when none can be had.
    virtual QvChar* getBuffer(uint32 size) = 0;
    // The final length of the formatted text (without the terminator).
    virtual void setFinalLength(uint32 length) = 0;
};

int32 allocWideBuffer(QvChar** out, uint32 size);
void freeWideBuffer(QvChar*& buffer);

int32 formatGrowing(IFormatBufferHolder* holder, uint32 firstSize, uint32 sizeLimit,
                    const QvChar* format, va_list args);
int32 formatAllocated(QvChar** out, uint32 firstSize, uint32 sizeLimit, const QvChar* format,
                      va_list args, uint32* outLength);
// First size 256, limit 65535: the texts of QvResult messages.
int32 formatMessageText(QvChar** out, const QvChar* format, va_list args);
// maxChars -1: as many as fit.
int32 formatBounded(QvChar* buffer, uint32 bufferSize, int32 maxChars, const QvChar* format,
                    va_list args, uint32* outLength);

// The same engine over 8-bit texts, used by the narrow strings.
int32 formatBoundedNarrow(char* buffer, uint32 bufferSize, int32 maxChars, const char* format,
                          va_list args, uint32* outLength);

int32 int32ToDecimal(int32 value, QvChar* buffer, uint32 bufferSize);
int32 uint32ToDecimal(uint32 value, QvChar* buffer, uint32 bufferSize);
int32 int64ToDecimal(int64 value, QvChar* buffer, uint32 bufferSize);
int32 uint64ToDecimal(uint64 value, QvChar* buffer, uint32 bufferSize);
// Radix 2 to 36, digits 0-9 then a-z; any other radix is a contract violation.
int32 uint32ToRadix(uint32 value, QvChar* buffer, uint32 bufferSize, uint32 radix);
int32 uint64ToRadix(uint64 value, QvChar* buffer, uint32 bufferSize, uint32 radix);

// Characters before the first 0, at most `limit`; null gives 0.
uint32 boundedWcsLen(const QvChar* text, uint32 limit);

} // namespace QvCRTStrings

// lookup3's hashlittle over the bytes.
uint32 hashBytes(const void* bytes, std::size_t byteCount, uint32 seed);
