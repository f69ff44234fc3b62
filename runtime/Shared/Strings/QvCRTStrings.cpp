// Buffers and formatters of QvCRTStrings over the printf engine.

#include "runtime/Shared/Strings/QvCRTStrings.h"

#include <cstdlib>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Strings/QvFormatGrowing.h"
#include "runtime/Shared/Strings/QvPrintfEngine.h"

namespace QvCRTStrings {
namespace {

constexpr uint32 kMessageFirstSize = 256;
constexpr uint32 kMessageSizeLimit = 65535;

// Gives a fresh heap buffer of the asked size on every attempt, releasing the
// previous one; the caller takes the last one.
class HeapBufferHolder final : public IFormatBufferHolder
{
public:
    HeapBufferHolder() = default;
    HeapBufferHolder(const HeapBufferHolder&) = delete;
    HeapBufferHolder& operator=(const HeapBufferHolder&) = delete;
    // Frees any buffer not taken by release.
    ~HeapBufferHolder() override { freeWideBuffer(_buffer); }

    QvChar* getBuffer(uint32 size) override
    {
        // The previous attempt's buffer goes first; freeWideBuffer nulls _buffer, which
        // allocWideBuffer requires of its target.
        freeWideBuffer(_buffer);
        return allocWideBuffer(&_buffer, size) == QvError::eNoError ? _buffer : nullptr;
    }
    void setFinalLength(uint32 length) override { _length = length; }

    // After this the destructor no longer frees the buffer; the caller owns it.
    QvChar* release()
    {
        QvChar* buffer = _buffer;
        _buffer = nullptr;
        return buffer;
    }
    uint32 length() const { return _length; }

private:
    QvChar* _buffer = nullptr;
    uint32 _length = 0;
};

template <typename CharT>
int32 formatBoundedText(CharT* buffer, uint32 bufferSize, int32 maxChars, const CharT* format, va_list args,
                        uint32* outLength)
{
    // The length reads 0 on every early return.
    if (outLength != nullptr) *outLength = 0;
    if (buffer == nullptr || bufferSize == 0) return QvError::eBadParameter;
    buffer[0] = 0;
    // A maximum of 0 leaves the empty text and reports truncation without reading the format.
    if (maxChars == 0) return QvStatus::eTruncated;
    if (format == nullptr) return QvError::eBadParameter;
    // Any other negative maximum reads as a huge count, as an unsigned index would.
    if (maxChars != -1 && static_cast<uint32>(maxChars) >= bufferSize) return QvError::eBadIndex;

    // Example: bufferSize 10 and maxChars 4 give usableSize 5; output "abcdefg" of length 7 is cut
    // to "abcd", outLength 4, eTruncated.
    const uint32 usableSize = maxChars == -1 ? bufferSize : static_cast<uint32>(maxChars) + 1;
    va_list attemptArgs;
    // The engine consumes a copy, so the caller's va_list stays in its own state for its own
    // va_end.
    va_copy(attemptArgs, args);
    const std::size_t length = QvPrintfEngine::format(buffer, usableSize, format, attemptArgs);
    va_end(attemptArgs);

    // Terminates the last usable slot even when the engine filled it.
    buffer[usableSize - 1] = 0;
    if (length < usableSize) {
        buffer[length] = 0;
        if (outLength != nullptr) *outLength = static_cast<uint32>(length);
        return QvError::eNoError;
    }
    if (outLength != nullptr) *outLength = usableSize - 1;
    return QvStatus::eTruncated;
}

} // namespace

int32 allocWideBuffer(QvChar** out, uint32 size)
{
    // The target must hold null and the size must be at least 1, the one character the terminator
    // needs.
    if (out == nullptr || *out != nullptr || size == 0) return QvError::eBadParameter;
    auto* buffer = static_cast<QvChar*>(std::malloc(static_cast<std::size_t>(size) * sizeof(QvChar)));
    if (buffer == nullptr) return QvError::eNoMemory;
    buffer[0] = 0;
    *out = buffer;
    return QvError::eNoError;
}

void freeWideBuffer(QvChar*& buffer)
{
    std::free(buffer);
    buffer = nullptr;
}

int32 formatGrowing(IFormatBufferHolder* holder, uint32 firstSize, uint32 sizeLimit, const QvChar* format,
                    va_list args)
{
    if (holder == nullptr || sizeLimit == 0 || firstSize == 0 || format == nullptr) return QvError::eBadParameter;
    return formatGrowingInto(*holder, firstSize, sizeLimit, format, args);
}

int32 formatAllocated(QvChar** out, uint32 firstSize, uint32 sizeLimit, const QvChar* format, va_list args,
                      uint32* outLength)
{
    if (outLength != nullptr) *outLength = 0;
    if (out == nullptr || *out != nullptr) return QvError::eBadParameter;

    HeapBufferHolder holder;
    const int32 code = formatGrowing(&holder, firstSize, sizeLimit, format, args);
    // A truncated text is still handed over, together with the eTruncated code.
    if (code != QvError::eNoError && code != QvStatus::eTruncated) return code;
    *out = holder.release();
    if (outLength != nullptr) *outLength = holder.length();
    return code;
}

int32 formatMessageText(QvChar** out, const QvChar* format, va_list args)
{
    return formatAllocated(out, kMessageFirstSize, kMessageSizeLimit, format, args, nullptr);
}

int32 formatBounded(QvChar* buffer, uint32 bufferSize, int32 maxChars, const QvChar* format, va_list args,
                    uint32* outLength)
{
    return formatBoundedText(buffer, bufferSize, maxChars, format, args, outLength);
}

int32 formatBoundedNarrow(char* buffer, uint32 bufferSize, int32 maxChars, const char* format, va_list args,
                          uint32* outLength)
{
    return formatBoundedText(buffer, bufferSize, maxChars, format, args, outLength);
}

uint32 boundedWcsLen(const QvChar* text, uint32 limit)
{
    if (text == nullptr) return 0;
    uint32 length = 0;
    while (length < limit && text[length] != 0) ++length;
    return length;
}

} // namespace QvCRTStrings
