#pragma once
// A Windows file time (100-ns units since 1601-01-01 UTC) and its calendar parts.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

class QvFileTime
{
public:
    QvFileTime() = default;
    explicit QvFileTime(uint64 value) : _value(value) {}

    uint64 getValue() const { return _value; }
    void setValue(uint64 value) { _value = value; }

    // The calendar parts of the value, in UTC (no time-zone conversion). A value
    // beyond the calendar's range fails with the "FileTimeToSystemTime" Win32
    // error and leaves the outs unchanged.
    QvResult toCalendarParts(int32& year, int32& month, int32& day, int32& hour, int32& minute,
                             int32& second) const;

private:
    uint64 _value = 0;
};
