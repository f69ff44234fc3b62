/*
 * Formats a printf-style message into a heap buffer and writes it through the runtime log with the
 * tag's component text. When a result is given, the line also carries the result code, its name
 * and its message. The public overloads differ only in whether they pass a tag, a bare code or a
 * full result.
 */
#include "comm/logging/Log.h"

#include <cstdarg>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvCRTStrings.h"

namespace comm::logging {

namespace {

constexpr uint32 kFirstMessageSize = 8192;
constexpr uint32 kMessageSizeLimit = 0x7ffffffe;

// Formats the message and writes the line; resultMessage is null without a result.
void writeLine(int32 level, const ILogPrefix* tag, int32 code, const QvChar* resultMessage, const QvChar* format,
               va_list args)
{
    // A null format writes nothing.
    if (format == nullptr) return;
    QvChar* message = nullptr;
    const int32 formatted =
        QvCRTStrings::formatAllocated(&message, kFirstMessageSize, kMessageSizeLimit, format, args, nullptr);
    // A failed format drops the line silently.
    if (qvFailed(formatted) || message == nullptr) return;
    // Without a tag the component text is empty.
    const QvChar* component = tag != nullptr ? tag->text() : u"";
    // Code 0 means no result, so the bracket is left out; a nonzero code with a null or empty
    // result message gets a bracket with only the code and its name.
    if (code == 0) {
        QvDebug::logMessage(level, nullptr, component, u"%s", message);
    } else if (resultMessage != nullptr && resultMessage[0] != 0) {
        QvDebug::logMessage(level, nullptr, component, u"%s [(%d) \"%s\": %s]", message, code,
                            QvResult::getCodeName(code), resultMessage);
    } else {
        QvDebug::logMessage(level, nullptr, component, u"%s [(%d) \"%s\"]", message, code,
                            QvResult::getCodeName(code));
    }
    // Freed with the runtime's wide-buffer call, which matches formatAllocated.
    QvCRTStrings::freeWideBuffer(message);
}

} // namespace

void log(int32 level, const ILogPrefix& tag, const QvChar* format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine(level, &tag, 0, nullptr, format, args);
    va_end(args);
}

void log(int32 level, const QvChar* format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine(level, nullptr, 0, nullptr, format, args);
    va_end(args);
}

void logResult(const int32& code, int32 level, const ILogPrefix& tag, const QvChar* format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine(level, &tag, code, nullptr, format, args);
    va_end(args);
}

void logResult(const int32& code, int32 level, const QvChar* format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine(level, nullptr, code, nullptr, format, args);
    va_end(args);
}

void logResult(const QvResult& result, int32 level, const ILogPrefix& tag, const QvChar* format, ...)
{
    va_list args;
    va_start(args, format);
    writeLine(level, &tag, result.getCode(), result.getMessage(), format, args);
    va_end(args);
}

} // namespace comm::logging
