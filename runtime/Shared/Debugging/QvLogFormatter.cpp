/*
 * Produces log lines and their Pacific time stamps. The time comes either from an injected clock
 * in 100-ns units since 1601 or straight from the realtime clock. _pacificMillisecond turns it
 * into milliseconds since 1970, moved back eight hours. timeStampText caches the resulting text
 * per thread and rewrites only the millisecond digits within one second. format applies the
 * debug-level and thread-name switches, then buildLine assembles the parts, and appendLevelTag
 * decides whether a level makes any line at all.
 */
#include "runtime/Shared/Debugging/QvLogFormatter.h"

#include <chrono>
#include <cstdarg>
#include <ctime>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Debugging/QvLogEntry.h"
#include "runtime/Shared/Strings/QvCRTStrings.h"
#include "runtime/Shared/Strings/QvCompactString.h"

namespace {

// One millisecond is ten thousand 100-ns units.
constexpr int64 kUnitsPerMillisecond = 10000;
// From 1601-01-01 to 1970-01-01.
constexpr int64 kMillisecondsFrom1601To1970 = 11644473600000LL;
// The time stamps' zone: UTC minus eight hours, always.
constexpr int64 kPacificOffsetUnits = 288000000000LL;
// 288000000000 / 10000 = 28800000 ms, which is eight hours.
constexpr int64 kPacificOffsetMilliseconds = kPacificOffsetUnits / kUnitsPerMillisecond;
// A stamp with a four-digit year takes 27 characters plus its terminator.
constexpr uint32 kTimeStampSize = 64;
// The milliseconds' three digits start this far before the end: ".mmm PST".
constexpr uint32 kMillisecondDigitsFromEnd = 7;

// The calling thread's last time stamp: its text depends on the millisecond alone,
// so one per thread serves every formatter.
struct TimeStampText
{
    int64 millisecond = 0;
    int64 second = 0;
    // Zero until the thread formats its first stamp; both reuse paths test it first.
    uint32 length = 0;
    QvChar text[kTimeStampSize] = {};
};

// Kept per thread, so no lock is needed, and the returned pointer stays valid until the same
// thread stamps again.
thread_local TimeStampText tTimeStamp;

bool isPresent(const QvChar* text)
{
    return text != nullptr && text[0] != 0;
}

void formatInto(QvChar* buffer, uint32 size, const QvChar* format, ...)
{
    va_list args;
    va_start(args, format);
    uint32 length = 0;
    QvCRTStrings::formatBounded(buffer, size, -1, format, args, &length);
    va_end(args);
}

} // namespace

QvLogFormatter::QvLogFormatter() = default;

QvLogFormatter::QvLogFormatter(Clock clock) : _clock(std::move(clock)) {}

QvLogFormatter::~QvLogFormatter() = default;

uint64 QvLogFormatter::systemTime()
{
    // The clock std::chrono::system_clock reads, without its extra call.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Seconds times 10000000 plus nanoseconds / 100 gives 100-ns units since 1970; adding
    // 11644473600000 ms times 10000 moves the epoch back to 1601.
    const int64 sinceUnixEpoch = static_cast<int64>(now.tv_sec) * 10000000 + now.tv_nsec / 100;
    return static_cast<uint64>(sinceUnixEpoch + kMillisecondsFrom1601To1970 * kUnitsPerMillisecond);
}

int32 QvLogFormatter::timeStamp(QvCompactString& out)
{
    out.assign(timeStampText());
    return out.isEmpty() ? QvError::eIncomplete : QvError::eNoError;
}

int64 QvLogFormatter::_pacificMillisecond() const
{
    if (!_clock) {
        // The system clock's milliseconds straight from its seconds and nanoseconds:
        // the same value as from its 100-ns units, with fewer wide divisions.
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        // tv_nsec is never negative, so the truncating division still rounds down for negative
        // seconds.
        return static_cast<int64>(now.tv_sec) * 1000 + now.tv_nsec / 1000000 - kPacificOffsetMilliseconds;
    }
    // Division in C++ truncates toward zero, hence the correction. Example: units = -5 gives -5 /
    // 10000 = 0 and a remainder of -5, so one is subtracted and the result is -1 ms, the floor.
    const int64 units = static_cast<int64>(_clock()) - kPacificOffsetUnits;
    // Whole milliseconds, rounded down also before 1970.
    return units / kUnitsPerMillisecond - kMillisecondsFrom1601To1970 - (units % kUnitsPerMillisecond < 0 ? 1 : 0);
}

const QvChar* QvLogFormatter::timeStampText()
{
    using namespace std::chrono;
    const int64 millisecond = _pacificMillisecond();
    TimeStampText& stamp = tTimeStamp;
    // Same millisecond as the thread's last stamp: the cached text is returned unchanged.
    if (stamp.length > 0 && millisecond == stamp.millisecond) return stamp.text;
    // Floor division: millisecond -1 gives second -1 and subsecond 999, not second 0 and subsecond
    // -1.
    const int64 second = millisecond / 1000 - (millisecond % 1000 < 0 ? 1 : 0);
    const auto subsecond = static_cast<uint32>(millisecond - second * 1000);
    if (stamp.length > 0 && second == stamp.second) {
        // Only the digits before " PST" change.
        QvChar* digits = stamp.text + stamp.length - kMillisecondDigitsFromEnd;
        // Example: subsecond 678 writes '6', '7' and '8' into the three places before " PST".
        digits[0] = static_cast<QvChar>(u'0' + subsecond / 100);
        digits[1] = static_cast<QvChar>(u'0' + subsecond / 10 % 10);
        digits[2] = static_cast<QvChar>(u'0' + subsecond % 10);
        stamp.millisecond = millisecond;
        return stamp.text;
    }
    const milliseconds sinceUnixEpoch{millisecond};
    // The date comes from whole days and the time of day from the remainder, so every field stays
    // within its range even before 1970.
    const sys_days day = floor<days>(sys_time<milliseconds>(sinceUnixEpoch));
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> clock{sys_time<milliseconds>(sinceUnixEpoch) - day};
    formatInto(stamp.text, kTimeStampSize, u"%04u-%02u-%02u %02u:%02u:%02u.%03u PST",
               static_cast<uint32>(static_cast<int>(date.year())), static_cast<uint32>(unsigned(date.month())),
               static_cast<uint32>(unsigned(date.day())), static_cast<uint32>(clock.hours().count()),
               static_cast<uint32>(clock.minutes().count()), static_cast<uint32>(clock.seconds().count()),
               static_cast<uint32>(clock.subseconds().count()));
    // The stored length tells the same-second path where the millisecond digits sit.
    stamp.length = QvCRTStrings::boundedWcsLen(stamp.text, kTimeStampSize);
    stamp.millisecond = millisecond;
    stamp.second = second;
    return stamp.text;
}

int32 QvLogFormatter::formatEntry(const QvLogEntry& entry, QvCompactString& out)
{
    return format(entry.level, entry.time.getText(), entry.process.getText(), entry.thread.getText(),
                  entry.function.getText(), entry.component.getText(), entry.message.getText(), out);
}

int32 QvLogFormatter::format(int32 level, const QvChar* time, const QvChar* process, const QvChar* thread,
                             const QvChar* function, const QvChar* component, const QvChar* message,
                             QvCompactString& out)
{
    // Level 0 records make no line while the debug level is off; out is cleared so that no stale
    // line remains.
    if (level == 0 && !QvDebug::isDebugLevelEnabled()) {
        out.clear();
        return QvError::eIncomplete;
    }
    // A null thread text makes buildLine skip the <...> part, because isPresent rejects null.
    if (!QvDebug::areThreadNamesShown()) thread = nullptr;
    return buildLine(level, time, process, thread, function, component, message, out) ? QvError::eNoError
                                                                                         : QvError::eIncomplete;
}

bool QvLogFormatter::appendLevelTag(int32 level, QvCompactString& out)
{
    switch (level) {
    // Level -1 writes no tag but still makes a line.
    case -1: return true;
    case 0: return out.append(u"d: ");
    case 1: return out.append(u"i: ");
    case 2: return out.append(u"W: ");
    case 3: return out.append(u"E: ");
    case 5: return out.append(u"s: ");
    case 6: return out.append(u"C: ");
    // Level 4 and any other unlisted value make no line.
    default: return false;
    }
}

bool QvLogFormatter::buildLine(int32 level, const QvChar* time, const QvChar* process, const QvChar* thread,
                               const QvChar* function, const QvChar* component, const QvChar* message,
                               QvCompactString& out)
{
    // The caller's line buffer is reused: a sink that keeps one allocates once.
    out.clearKeepingBuffer();
    if (isPresent(time)) {
        out.append(time);
        out.append(u" ");
    }
    if (!appendLevelTag(level, out)) {
        // Drops the time already written, so out is empty when no line results.
        out.clear();
        return false;
    }
    // Each optional part is written with its brackets only when its text is not empty; function
    // has an empty opening, so it reads "function - ".
    auto appendFramed = [&out](const QvChar* opening, const QvChar* text, const QvChar* closing) {
        if (!isPresent(text)) return;
        out.append(opening);
        out.append(text);
        out.append(closing);
    };
    appendFramed(u"[", process, u"] ");
    appendFramed(u"<", thread, u"> ");
    appendFramed(u"{", component, u"} ");
    appendFramed(u"", function, u" - ");
    // Only the message goes through appendFitting; the parts before it use plain append.
    if (isPresent(message)) out.appendFitting(message);
    // With level -1 and no present text, out stays empty and the result is false.
    return !out.isEmpty();
}
