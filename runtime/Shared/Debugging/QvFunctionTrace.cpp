/*
 * Formats the trace text once into a stack buffer and keeps a heap copy sized to its length. The
 * constructor logs the entry line and the destructor logs the exit line.
 */
#include "runtime/Shared/Debugging/QvFunctionTrace.h"

#include <cstdarg>
#include <exception>
#include <new>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvCRTStrings.h"

namespace {

constexpr uint32 kTextSize = 1024;

} // namespace

QvFunctionTrace::QvFunctionTrace(const QvChar* format, ...) : _uncaughtExceptions(std::uncaught_exceptions())
{
    QvChar text[kTextSize];
    text[0] = 0;
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        uint32 length = 0;
        QvCRTStrings::formatBounded(text, kTextSize, -1, format, args, &length);
        va_end(args);
    }
    const uint32 length = QvCRTStrings::boundedWcsLen(text, kTextSize - 1);
    _text.reset(new (std::nothrow) QvChar[length + 1]);
    // Without memory no entry line is logged, and the null text also stops the destructor from
    // logging.
    if (_text == nullptr) return;
    for (uint32 index = 0; index <= length; ++index) _text[index] = text[index];
    QvDebug::logMessage(0, nullptr, nullptr, u">>> %s", _text.get());
}

QvFunctionTrace::~QvFunctionTrace()
{
    // A count above the one taken at construction means an exception is unwinding this scope, so
    // the exit line is skipped.
    if (_text == nullptr || std::uncaught_exceptions() > _uncaughtExceptions) return;
    QvDebug::logMessage(0, nullptr, nullptr, u"<<< %s", _text.get());
}
