// QvDebug's logging half: the log call, the logger's hand-over points, thread log
// names and location texts.

#include "runtime/Shared/Debugging/QvDebug.h"

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <string>

#include "platform/diagnostics/DiagnosticLog.h"
#include "platform/text/AsciiCase.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvLogFormatter.h"
#include "runtime/Shared/Debugging/QvLogRecordSink.h"
#include "runtime/Shared/Debugging/QvLogWriter.h"
#include "runtime/Shared/Debugging/QvLogger.h"
#include "runtime/Shared/Debugging/QvThreadLogIdentity.h"
#include "runtime/Shared/Strings/QvCRTStrings.h"
#include "runtime/Shared/Strings/QvCompactString.h"
#include "runtime/Shared/Strings/QvFormatScratch.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

// The message buffer may grow to the limit (terminator included).
constexpr uint32 kMessageSizeLimit = 65534;
// The part of a location text from the comma on, terminator included.
constexpr uint32 kLocationPartSize = 256;

constinit std::atomic<bool> gDebugLevelEnabled{false};
constinit std::atomic<bool> gThreadNamesShown{true};

// Logging never fails towards its caller: without memory there is no logger.
QvLogger* makeLogger()
{
    try {
        return new QvLogger();
    } catch (...) {
        return nullptr;
    }
}

// The units of text[0, count) before the first zero unit, four at a time.
uint32 unitsBeforeZero(const QvChar* text, uint32 count)
{
    constexpr uint64 kOnes = 0x0001000100010001ULL;
    constexpr uint64 kHighBits = 0x8000800080008000ULL;
    uint32 index = 0;
    for (; count - index >= 4; index += 4) {
        uint64 word;
        std::memcpy(&word, text + index, sizeof word);
        if (((word - kOnes) & ~word & kHighBits) != 0) break;
    }
    while (index < count && text[index] != 0) ++index;
    return index;
}

void formatBoundedLocation(QvChar* buffer, const QvChar* format, ...)
{
    va_list args;
    va_start(args, format);
    uint32 length = 0;
    QvCRTStrings::formatBounded(buffer, kLocationPartSize, -1, format, args, &length);
    va_end(args);
}

} // namespace

QvLogger* QvDebug::getLogger()
{
    // Never destroyed: threads that still log while the process exits must not
    // meet a dead logger.
    static QvLogger* const logger = makeLogger();
    return logger;
}

namespace {

// The stand-ins of the platform layer log through the runtime's logger.
[[maybe_unused]] const bool gPlatformLogInstalled = [] {
    platform::diagnostics::setDiagnosticLogSink([](int level, std::string_view text) {
        const std::string line(text);
        QvDebug::logMessage(level, nullptr, nullptr, u"%hs", line.c_str());
    });
    return true;
}();

}  // namespace

void QvDebug::logMessage(int32 level, const QvChar* function, const QvChar* component, const QvChar* format, ...)
{
    if (format == nullptr || format[0] == 0) return;
    // Started before the logger is looked up: the list's fields are then stored
    // well before the formatter copies them, which saves a store-forwarding stall.
    va_list args;
    va_start(args, format);
    QvLogger* logger = getLogger();
    if (logger == nullptr) {
        va_end(args);
        return;
    }
    // Short messages are formatted on the stack; longer ones take one heap buffer.
    QvWideFormatScratch message(false);
    const int32 code = message.format(kMessageSizeLimit, format, args);
    va_end(args);
    if (code != QvError::eNoError && code != QvStatus::eTruncated) return;
    // A "%c" of zero ends the message early: the record holds the text before it.
    const uint32 length =
        message.mayHoldZeroUnit() ? unitsBeforeZero(message.text(), message.length()) : message.length();
    logger->logRecord(level, function, component, std::u16string_view(message.text(), length));
}

void QvDebug::emitRecord(int32 level, const QvChar* process, const QvChar* thread, const QvChar* function,
                         const QvChar* component, const QvChar* message)
{
    if (QvLogger* logger = getLogger()) logger->emitRecord(level, process, thread, function, component, message);
}

int32 QvDebug::installLogForwarder(std::shared_ptr<QvLogRecordSink> sink, int32 replayMode)
{
    QvLogger* logger = getLogger();
    if (logger == nullptr) return QvError::eNotInitialized;
    return logger->installForwarder(std::move(sink), replayMode);
}

int32 QvDebug::uninstallLogForwarder()
{
    QvLogger* logger = getLogger();
    if (logger == nullptr) return QvError::eNotInitialized;
    return logger->uninstallForwarder();
}

std::shared_ptr<QvLogRecordSink> QvDebug::exchangeLogForwarder(std::shared_ptr<QvLogRecordSink> sink)
{
    QvLogger* logger = getLogger();
    if (logger == nullptr) return nullptr;
    return logger->exchangeForwarder(std::move(sink));
}

void QvDebug::flushThreadRepeats()
{
    if (QvLogger* logger = getLogger()) logger->repeatFilter().flushThread(*logger);
}

void QvDebug::setThreadLogName(const QvChar* name)
{
    if (name == nullptr) return;
    endThreadLogName();
    QvThreadLogIdentity::setName(name);
}

void QvDebug::endThreadLogName()
{
    QvThreadLogIdentity::clearName();
    flushThreadRepeats();
}

bool QvDebug::getThreadLogName(QvCompactString& out)
{
    return QvThreadLogIdentity::getName(out);
}

bool QvDebug::getThreadLogName(QvString& out)
{
    QvCompactString name;
    const bool named = QvThreadLogIdentity::getName(name);
    out = name.getText();
    return named;
}

QvCompactString QvDebug::getProcessName()
{
    QvLogger* logger = getLogger();
    return logger != nullptr ? logger->getProcessName() : QvCompactString();
}

void QvDebug::setProcessName(const QvChar* name)
{
    if (QvLogger* logger = getLogger()) logger->setProcessName(name);
}

void QvDebug::enableDebugLevel(bool enable)
{
    gDebugLevelEnabled.store(enable, std::memory_order_relaxed);
}

bool QvDebug::isDebugLevelEnabled()
{
    return gDebugLevelEnabled.load(std::memory_order_relaxed);
}

void QvDebug::showThreadNames(bool show)
{
    gThreadNamesShown.store(show, std::memory_order_relaxed);
}

bool QvDebug::areThreadNamesShown()
{
    return gThreadNamesShown.load(std::memory_order_relaxed);
}

int32 QvDebug::getLogFormatter(std::shared_ptr<QvLogFormatter>& out)
{
    QvLogger* logger = getLogger();
    out = logger != nullptr ? logger->getFormatter() : nullptr;
    return out != nullptr ? QvError::eNoError : QvError::eNotInitialized;
}

void QvDebug::writeLogFileHeader(QvLogWriter& writer)
{
    QvCompactString stamp(u"<unknown>");
    std::shared_ptr<QvLogFormatter> formatter;
    if (getLogFormatter(formatter) == QvError::eNoError) {
        QvCompactString time;
        if (formatter->timeStamp(time) == QvError::eNoError) stamp = time;
    }
    stamp.prepend(u"Log file started at ");
    writer.write(stamp.getText());
}

void QvDebug::formatLocation(QvString& out, const QvChar* prefix, const char* file, int32 line)
{
    // Paths from __FILE__ use "/", Windows paths "\": the base name follows the last of either.
    const char* baseName = file != nullptr ? file : "";
    for (const char* cursor = baseName; *cursor != '\0'; ++cursor) {
        if (*cursor == '/' || *cursor == '\\') baseName = cursor + 1;
    }
    QvChar part[kLocationPartSize];
    formatBoundedLocation(part, u", %hs:%d", baseName, line);
    platform::text::toLowerAscii(part);
    out = prefix != nullptr ? prefix : u"";
    out += part;
}

QvString QvDebug::locationText(const char* file, int32 line, const char* function)
{
    QvString location;
    if (function == nullptr) {
        formatLocation(location, nullptr, file, line);
    } else {
        const QvString functionName = widenFunctionName(function);
        formatLocation(location, functionName.getText(), file, line);
    }
    return location;
}

QvString QvDebug::widenFunctionName(const char* function)
{
    QvString wide;
    if (function == nullptr) return wide;
    // Identifiers are ASCII; any other byte is kept as its own code unit.
    std::u16string units;
    for (; *function != '\0'; ++function) units.push_back(static_cast<unsigned char>(*function));
    wide = units;
    return wide;
}
