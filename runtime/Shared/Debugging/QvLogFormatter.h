#pragma once
// The standard line formatter: turns a log record into the line that every log file
// of the system holds. Each part is written only when its text is not empty:
//
//   <time> <tag>[<process>] <<thread>> {<component>} <function> - <message>
//
// The logger owns one (for its time stamps); the logging service makes its own.
// The level tags: -1 none, 0 "d: ", 1 "i: ", 2 "W: ", 3 "E: ", 5 "s: ", 6 "C: "; any
// other level (4 is the usual one) makes no line. Level 0 makes no line while the
// debug level is off, and the thread part is left out while thread names are off
// (QvDebug::enableDebugLevel, QvDebug::showThreadNames).

#include <functional>

#include "runtime/Shared/Code/QvTypes.h"

class QvCompactString;
struct QvLogEntry;

class QvLogFormatter
{
public:
    // The current UTC time in 100-ns units since 1601-01-01 (the Windows system
    // time), so that tests can fix the clock.
    using Clock = std::function<uint64()>;

    // Formats with the system clock.
    QvLogFormatter();
    explicit QvLogFormatter(Clock clock);
    virtual ~QvLogFormatter();
    QvLogFormatter(const QvLogFormatter&) = delete;
    QvLogFormatter& operator=(const QvLogFormatter&) = delete;

    // out = the clock's time minus exactly eight hours (no daylight rule) as
    // "%04u-%02u-%02u %02u:%02u:%02u.%03u PST". eNoError, or eIncomplete when no
    // text resulted.
    virtual int32 timeStamp(QvCompactString& out);
    // The same text without a copy (the log call's stamp): valid on the calling
    // thread until its next time stamp. Each thread formats the date and time once
    // per second and the milliseconds once per millisecond.
    const QvChar* timeStampText();
    // format() with the entry's level and texts.
    virtual int32 formatEntry(const QvLogEntry& entry, QvCompactString& out);
    // out = the line of the record: eNoError, or eIncomplete when the record makes
    // no line (out is then empty).
    virtual int32 format(int32 level, const QvChar* time, const QvChar* process, const QvChar* thread,
                         const QvChar* function, const QvChar* component, const QvChar* message,
                         QvCompactString& out);
    // Appends the level's tag; false for a level that makes no line.
    virtual bool appendLevelTag(int32 level, QvCompactString& out);
    // out = the line, the message cut so that the line stays within 65533
    // characters; false when no line resulted.
    virtual bool buildLine(int32 level, const QvChar* time, const QvChar* process, const QvChar* thread,
                           const QvChar* function, const QvChar* component, const QvChar* message,
                           QvCompactString& out);

    // The system clock in the Clock's units.
    static uint64 systemTime();

private:
    // The clock's time minus eight hours in whole milliseconds since 1970-01-01.
    int64 _pacificMillisecond() const;

    // Empty: systemTime, called directly.
    Clock _clock;
};
