/*
 * Builds, extends and logs status results. The formatting constructors and appendMessage run a
 * printf-style wide format through FormattedText, which owns the heap text only until it is copied
 * into the compact message. The context helpers copy a result, take a location text from
 * QvDebug::locationText and append one line naming it. appendResult and the translate functions
 * also replace or merge codes. Every logging path ends in _logWithHeading, which joins an optional
 * heading, the code text from formatCode and the message with "\n\t" breaks, and hands the record
 * to QvDebug::logMessage.
 */
#include "runtime/Shared/Code/QvResult.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvCRTStrings.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

// Log levels that raiseLevel never takes: 4 is a record without a line and 5 the
// statistics level, neither says how serious a failure is.
constexpr int8 kRecordOnlyLevel = 4;
constexpr int8 kStatisticsLevel = 5;

// Maps levels 0 to 3 to heading names; any other level, such as 4 or 5, gives an empty name, so
// logResult's heading then starts with " at " and the location.
const QvChar* levelName(int32 level)
{
    switch (level) {
    case 0: return u"Debug message";
    case 1: return u"Information";
    case 2: return u"Warning";
    case 3: return u"Error";
    default: return u"";
    }
}

// Formats into a heap buffer (first 256 characters, at most 65534) that frees itself.
class FormattedText
{
public:
    // Consumes the argument list by formatting it at once; the caller still owns va_start and
    // va_end and may end the list as soon as this returns, as appendMessage does.
    FormattedText(const QvChar* format, va_list args)
    {
        QvCRTStrings::formatMessageText(&_text, format, args);
    }
    ~FormattedText() { QvCRTStrings::freeWideBuffer(_text); }
    FormattedText(const FormattedText&) = delete;
    FormattedText& operator=(const FormattedText&) = delete;

    // Null when formatting found no memory.
    const QvChar* get() const { return _text; }

private:
    QvChar* _text = nullptr;
};

} // namespace

QvResult::QvResult(QvAllocator* allocator) : _message(allocator) {}

QvResult::QvResult(int32 code) : _code(code) {}

QvResult::QvResult(int32 code, const QvChar* format, ...) : _code(code)
{
    va_list args;
    va_start(args, format);
    _assignFormatted(format, args);
    va_end(args);
}

// The level is stored as given, without raiseLevel's filter, so a result can start at level 4 or 5
// here, which raiseLevel would refuse.
QvResult::QvResult(int8 level, int32 code, const QvChar* format, ...) : _code(code), _level(level)
{
    va_list args;
    va_start(args, format);
    _assignFormatted(format, args);
    va_end(args);
}

QvResult::QvResult(const QvResult& other, QvAllocator* allocator)
    : _message(other._message, allocator), _code(other._code), _level(other._level)
{
}

QvResult& QvResult::operator=(const QvResult& other)
{
    if (this != &other) {
        _level = other._level;
        _code = other._code;
        _message = other._message;
    }
    return *this;
}

// A null format or a formatting failure leaves the message as it was; code and level are never
// touched here.
void QvResult::_assignFormatted(const QvChar* format, va_list args)
{
    if (format == nullptr) return;
    FormattedText text(format, args);
    if (text.get() != nullptr) _message.assign(text.get());
}

void QvResult::raiseLevel(int8 level)
{
    // Only upward moves are taken: at level 2, raiseLevel(3) gives 3, and a later raiseLevel(1) or
    // raiseLevel(4) leaves it at 3.
    if (level > _level && level != kRecordOnlyLevel && level != kStatisticsLevel) _level = level;
}

bool QvResult::appendMessage(const QvChar* format, ...)
{
    if (format == nullptr) return false;
    va_list args;
    va_start(args, format);
    FormattedText text(format, args);
    va_end(args);
    // Running out of memory while formatting still answers true; the message just stays unchanged.
    if (text.get() == nullptr) return true;
    if (!_message.isEmpty()) {
        // The separator goes in only with at least one character of the text after it.
        constexpr uint32 kSeparatorLength = 2;
        // Checked before anything is appended, so a full message gets neither the separator nor
        // any part of the new text.
        if (_message.getLength() + kSeparatorLength >= QvCompactString::kFittingLength) return true;
        _message.appendFitting(u"\n\t");
    }
    _message.appendFitting(text.get());
    return true;
}

// --- Context

QvResult QvResult::errorReturned(const QvResult& result, const char* file, int32 line,
                                 const char* function)
{
    return propagate(result, u"Error returned", file, line, function);
}

QvResult QvResult::errorReturned(int32 code, const char* file, int32 line, const char* function)
{
    return makeError(code, u"Error returned", file, line, function);
}

QvResult QvResult::propagateError(const QvResult& result, const char* file, int32 line,
                                  const char* function)
{
    return propagate(result, u"Error occurred", file, line, function);
}

QvResult QvResult::propagateIfFailed(const QvResult& result, const char* file, int32 line,
                                     const char* function)
{
    // A success is handed back untouched, so successful paths never gain location lines.
    if (result.succeeded()) return result;
    return propagateError(result, file, line, function);
}

QvResult QvResult::propagate(const QvResult& result, const QvChar* text, const char* file,
                             int32 line, const char* function)
{
    // The copy's message takes the default null allocator argument, not the allocator of the
    // source result's message.
    QvResult copy(result);
    const QvString location = QvDebug::locationText(file, line, function);
    // The text goes in as an argument for %s, so percent signs in it or in the location are
    // printed as they stand.
    copy.appendMessage(u"%s at %s", text, location.getText());
    return copy;
}

QvResult QvResult::makeError(int32 code, const QvChar* text, const char* file, int32 line,
                             const char* function)
{
    const QvString location = QvDebug::locationText(file, line, function);
    return QvResult(code, u"%s at %s", text, location.getText());
}

void QvResult::appendResult(QvResult& target, const QvResult& other, const char* file,
                            int32 line, const char* function)
{
    if (other.succeeded()) return;
    // First failure wins: a target already failing with 2008 keeps 2008 after merging a 2024
    // failure, and only its message gains the appended line.
    if (target.succeeded()) target._code = other._code;
    const QvString codeText = formatCode(other._code);
    const QvString location = QvDebug::locationText(file, line, function);
    target.appendMessage(u"Appended: %s at %s\n\t[%s]", codeText.getText(), location.getText(),
                         other.getMessage());
}

QvResult QvResult::win32CallFailed(int32 win32Error, int32 code, const QvChar* callText,
                                   const char* file, int32 line, const char* function)
{
    QvResult result = fromWin32Error(callText, win32Error);
    // The code mapped by fromWin32Error is replaced by the caller's code, while the message built
    // from the Win32 number stays.
    result._code = code;
    const QvString location = QvDebug::locationText(file, line, function);
    result.appendMessage(u"Error returned to %s", location.getText());
    return result;
}

QvResult QvResult::translateError(const QvResult& inner, int32 newCode, const char* file,
                                  int32 line, const char* function)
{
    // A successful new code drops the inner result entirely: translating any failure to 1001
    // answers a bare QvResult(1001) with level 0 and an empty message.
    if (qvSucceeded(newCode)) return QvResult(newCode);
    QvResult result(inner);
    result._code = newCode;
    const QvString location = QvDebug::locationText(file, line, function);
    result.appendMessage(u"Error (%d) \"%s\" returned at %s", inner._code,
                         getCodeName(inner._code), location.getText());
    return result;
}

QvResult QvResult::translateErrorWithText(const QvResult& inner, int32 newCode,
                                          const QvChar* text, const char* file, int32 line,
                                          const char* function)
{
    // Unlike translateError there is no success test, so even a successful new code keeps the
    // inner message and gains the line.
    QvResult result(inner);
    result._code = newCode;
    const QvString location = QvDebug::locationText(file, line, function);
    result.appendMessage(u"%s, error (%d) \"%s\" at %s", text, inner._code,
                         getCodeName(inner._code), location.getText());
    return result;
}

// --- Logging

void QvResult::logResult(int32 level, const QvResult& result, const char* file, int32 line,
                         const char* function)
{
    // -1 resolves to the result's own level before the level name is chosen, so the heading and
    // the record level agree.
    if (level == -1) level = result._level;
    const QvString location = QvDebug::locationText(file, line, function);
    QvString heading;
    heading.format(u"%s at %s", levelName(level), location.getText());
    QvString functionName;
    if (function != nullptr) functionName = QvDebug::widenFunctionName(function);
    result._logWithHeading(level, heading.getText(),
                           function != nullptr ? functionName.getText() : nullptr);
}

QvResult QvResult::logIfFailed(int32 level, const QvResult& result, const char* file,
                               int32 line, const char* function)
{
    // The result is answered unchanged either way, so the call can wrap a return expression.
    if (result.failed()) logResult(level, result, file, line, function);
    return result;
}

bool QvResult::checkFailed(const QvResult& result, const char* file, int32 line,
                           const char* function)
{
    if (result.succeeded()) return false;
    // Failures are logged at level 3 whatever level the result itself carries.
    logResult(3, result, file, line, function);
    return true;
}

// A null format logs without heading; a formatting failure leaves text.get() null and so also logs
// without heading, because _logWithHeading skips a null heading.
#define QV_LOG_WITH_FORMATTED_TEXT(level)                                                   \
    do {                                                                                    \
        if (format == nullptr) {                                                            \
            logWithText(level, nullptr);                                                    \
            return;                                                                         \
        }                                                                                   \
        va_list args;                                                                       \
        va_start(args, format);                                                             \
        FormattedText text(format, args);                                                   \
        va_end(args);                                                                       \
        logWithText(level, text.get());                                                     \
    } while (0)

void QvResult::logDebug(const QvChar* format, ...) const { QV_LOG_WITH_FORMATTED_TEXT(0); }
void QvResult::logInfo(const QvChar* format, ...) const { QV_LOG_WITH_FORMATTED_TEXT(1); }
void QvResult::logWarning(const QvChar* format, ...) const { QV_LOG_WITH_FORMATTED_TEXT(2); }
void QvResult::logError(const QvChar* format, ...) const { QV_LOG_WITH_FORMATTED_TEXT(3); }

#undef QV_LOG_WITH_FORMATTED_TEXT

void QvResult::logWithText(int32 level, const QvChar* text) const
{
    if (level == -1) level = _level;
    _logWithHeading(level, text, nullptr);
}

void QvResult::_logWithHeading(int32 level, const QvChar* heading, const QvChar* function) const
{
    QvString text;
    // An empty heading is treated like a null one, so no stray leading line break appears.
    if (heading != nullptr && heading[0] != 0) {
        text = heading;
        text += u"\n\t";
    }
    text += formatCode(_code);
    if (!_message.isEmpty()) {
        text += u"\n\t";
        text += _message.getText();
    }
    // The assembled record is the argument of a single %s, so percent signs inside messages are
    // never taken as format directives; no component is given.
    QvDebug::logMessage(level, function, nullptr, u"%s", text.getText());
}
