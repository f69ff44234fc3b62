/*
 * Turns FILETIME values (100-ns units since 1601) into calendar fields with integer arithmetic
 * alone, and reads "now" from systemTimeAsFileTime in UTC or, through localtime_r, in the C
 * library's local zone, falling back to UTC fields when localtime_r fails.
 */
#include "platform/time/SystemTime.h"

#include "platform/time/Clocks.h"

#include <time.h>

namespace platform::time {

namespace {

constexpr std::uint64_t kUnitsPerSecond = 10000000;
constexpr std::uint64_t kSecondsPerDay = 86400;
// 1601-01-01 was a Monday.
constexpr std::uint64_t kDayOfWeekOf1601 = 1;

// The civil date of a day number counted from 1601-01-01 (proleptic Gregorian).
// Shifting the origin to 0000-03-01 puts the leap day at the end of each year.
void civilFromDays(std::int64_t daysSince1601, std::int64_t& year, unsigned& month, unsigned& day)
{
    // Worked through for 1601-01-01: days 584694, era 4, dayOfEra 306, yearOfEra 0, shiftedMonth
    // 10, day 1, month 1, year 0 + 1600 + 1 = 1601.
    constexpr std::int64_t kDaysFrom0000March1To1601 = 584694;
    const std::int64_t days = daysSince1601 + kDaysFrom0000March1To1601;
    // The only caller passes a non-negative day count, so days is positive and truncating division
    // gives the era directly.
    const std::int64_t era = days / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Removes the leap days inside the 400-year era (one per 1460 days, less one per 36524, plus
    // the era's last day) before dividing by 365, giving 0-399.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months counted from March (0) to February (11); each five months span 153 days.
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    // January and February end the shifted year, so they belong to the next civil year.
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

// tm_year counts from 1900 and tm_mon from 0; tm_wday already counts from Sunday as dayOfWeek
// does.
SystemTime fromTm(const tm& parts, std::uint16_t milliseconds)
{
    SystemTime time;
    time.year = static_cast<std::uint16_t>(parts.tm_year + 1900);
    time.month = static_cast<std::uint16_t>(parts.tm_mon + 1);
    time.dayOfWeek = static_cast<std::uint16_t>(parts.tm_wday);
    time.day = static_cast<std::uint16_t>(parts.tm_mday);
    time.hour = static_cast<std::uint16_t>(parts.tm_hour);
    time.minute = static_cast<std::uint16_t>(parts.tm_min);
    time.second = static_cast<std::uint16_t>(parts.tm_sec);
    time.milliseconds = milliseconds;
    return time;
}

}  // namespace

bool fileTimeToSystemTime(std::uint64_t fileTime, SystemTime& time)
{
    // Below this bound the days stay under about 10675199, so the cast is exact and the year
    // reaches at most 30828, which fits in 16 bits.
    if (fileTime >= 0x8000000000000000ull) return false;
    const std::uint64_t seconds = fileTime / kUnitsPerSecond;
    const std::uint64_t days = seconds / kSecondsPerDay;
    const std::uint64_t secondOfDay = seconds % kSecondsPerDay;
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilFromDays(static_cast<std::int64_t>(days), year, month, day);
    time.year = static_cast<std::uint16_t>(year);
    time.month = static_cast<std::uint16_t>(month);
    time.day = static_cast<std::uint16_t>(day);
    // Day 0 is 1601-01-01, a Monday, hence the offset of 1.
    time.dayOfWeek = static_cast<std::uint16_t>((days + kDayOfWeekOf1601) % 7);
    time.hour = static_cast<std::uint16_t>(secondOfDay / 3600);
    time.minute = static_cast<std::uint16_t>(secondOfDay / 60 % 60);
    time.second = static_cast<std::uint16_t>(secondOfDay % 60);
    // The remainder within the second is 0-9999999 units; dividing by 10000 gives 0-999
    // milliseconds.
    time.milliseconds = static_cast<std::uint16_t>(fileTime % kUnitsPerSecond / 10000);
    return true;
}

SystemTime currentSystemTime()
{
    SystemTime time;
    fileTimeToSystemTime(systemTimeAsFileTime(), time);
    return time;
}

LocalTime currentLocalTime()
{
    const std::uint64_t now = systemTimeAsFileTime();
    // Subtracted as unsigned and read as signed, so a moment before 1970 becomes a negative count
    // of seconds.
    const std::int64_t unitsSinceEpoch = static_cast<std::int64_t>(now - kFileTimeOfUnixEpoch);
    const time_t seconds = static_cast<time_t>(unitsSinceEpoch / static_cast<std::int64_t>(kUnitsPerSecond));
    const auto milliseconds = static_cast<std::uint16_t>(now % kUnitsPerSecond / 10000);

    LocalTime local;
    tm parts{};
    if (::localtime_r(&seconds, &parts) == nullptr) {
        // Out of the C library's range: report the moment in UTC.
        fileTimeToSystemTime(now, local.time);
        local.zoneName = "UTC";
        return local;
    }
    local.time = fromTm(parts, milliseconds);
    local.zoneName = parts.tm_zone != nullptr && parts.tm_zone[0] != '\0' ? parts.tm_zone : "UTC";
    local.isDaylightTime = parts.tm_isdst > 0;
    return local;
}

}  // namespace platform::time
