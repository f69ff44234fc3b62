// QvDebug's assertion lines.

#include "runtime/Shared/Debugging/QvDebug.h"

#include <cstdarg>
#include <memory>
#include <new>

#include "runtime/Shared/Strings/QvCRTStrings.h"

namespace {

// An assertion's own text, terminator included.
constexpr uint32 kAssertionTextSize = 512;

// Starts from an empty text, so a null format still yields a terminated, empty message.
// formatBounded stays within bufferSize, and the length it reports is not used.
void formatAssertionText(QvChar* buffer, uint32 bufferSize, const QvChar* format, va_list args)
{
    buffer[0] = 0;
    if (format == nullptr) return;
    uint32 length = 0;
    QvCRTStrings::formatBounded(buffer, bufferSize, -1, format, args, &length);
}

} // namespace

void QvDebug::logAssertion(const QvChar* location)
{
    logMessage(6, nullptr, nullptr, u"Assertion failure at %s", location);
}

void QvDebug::logAssertionFormat(const QvChar* format, const QvChar* location, ...)
{
    QvChar text[kAssertionTextSize];
    va_list args;
    va_start(args, location);
    formatAssertionText(text, kAssertionTextSize, format, args);
    va_end(args);
    logMessage(6, nullptr, nullptr, u"Assertion failure at %s. %s", location, text);
    // Only this form reports the call stack after its line.
    reportCallStack();
}

void QvDebug::logAssertionBuffer(QvChar* buffer, uint32 bufferSize, const QvChar* format, const QvChar* location, ...)
{
    std::unique_ptr<QvChar[]> ownBuffer;
    // A null or zero-sized caller buffer is replaced by a 512-character one on the heap, which the
    // unique_ptr frees when the function returns.
    if (buffer == nullptr || bufferSize == 0) {
        ownBuffer.reset(new (std::nothrow) QvChar[kAssertionTextSize]);
        if (ownBuffer == nullptr) {
            // If even that allocation fails, only the location is logged and the formatted text is
            // dropped.
            logMessage(6, nullptr, nullptr, u"Allocation failure for var arg parsing of assertion failure at %s",
                       location);
            return;
        }
        buffer = ownBuffer.get();
        bufferSize = kAssertionTextSize;
    }
    va_list args;
    va_start(args, location);
    formatAssertionText(buffer, bufferSize, format, args);
    va_end(args);
    logMessage(6, nullptr, nullptr, u"Assertion failure at %s. %s", location, buffer);
}
