#pragma once
// The clock functions: wall-clock time since 1970 in three units, an HTTP date
// text and a monotonic microsecond counter. They keep no state; the clocks are
// those of platform/time (Clocks.h), which tests can replace.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

class QvString;

class QvTime
{
public:
    // Counts since 1970-01-01 00:00:00 UTC.
    static uint64 getEpochMicroseconds();
    static uint64 getEpochMilliseconds();
    static uint64 getEpochSeconds();

    // "Thu, 02 Mar 2017 14:05:09 GMT": now in UTC with "GMT", or with the flag in
    // local time with the zone's name for that moment (its daylight name in
    // summer). Day and month names are always English, whatever the locale, so
    // that the text is a valid HTTP date. Always eNoError.
    static QvResult formatHttpDate(QvString& out, bool localTime);

    // Microseconds from an arbitrary origin, never going back.
    static uint64 getMonotonicMicroseconds();
};
