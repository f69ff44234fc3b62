#pragma once
// Calendar times of the Win32 API: SYSTEMTIME, FileTimeToSystemTime,
// GetSystemTime, and GetLocalTime with the zone name that
// GetTimeZoneInformation gives. "Now" is systemTimeAsFileTime (Clocks.h), so a
// test's time source applies here too; the local zone is the C library's
// (TZ, /etc/localtime) through localtime_r.

#include <cstdint>
#include <string>

namespace platform::time {

struct SystemTime
{
    std::uint16_t year = 0;
    std::uint16_t month = 0;      // 1-12
    std::uint16_t dayOfWeek = 0;  // 0 Sunday - 6 Saturday
    std::uint16_t day = 0;        // 1-31
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t milliseconds = 0;
};

struct LocalTime
{
    SystemTime time;
    // The zone's abbreviation for that moment (tm_zone, for example "CET" or
    // "CEST"); "UTC" when the C library names none.
    std::string zoneName;
    bool isDaylightTime = false;
};

// FileTimeToSystemTime: false for a value of 0x8000000000000000 or more, which
// Windows refuses too.
bool fileTimeToSystemTime(std::uint64_t fileTime, SystemTime& time);

// GetSystemTime: now in UTC.
SystemTime currentSystemTime();

// GetLocalTime and GetTimeZoneInformation at one moment, now.
LocalTime currentLocalTime();

}  // namespace platform::time
