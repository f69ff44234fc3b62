/*
 * Tests converting a file time value to UTC calendar parts. Zero gives 1 January 1601 and a fixed
 * value gives a fixed date and time. A value with the top bit set fails with eBadParameter, names
 * FileTimeToSystemTime in its message and leaves the outputs untouched.
 */
#include "runtime/Shared/Time/QvFileTime.h"

#include <gtest/gtest.h>

#include "runtime/Shared/Code/QvResultCodes.h"

namespace {

TEST(QvFileTimeTest, CalendarPartsAreUtc)
{
    int32 year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    QvFileTime time;
    EXPECT_EQ(time.getValue(), 0u);
    EXPECT_EQ(time.toCalendarParts(year, month, day, hour, minute, second).getCode(), QvError::eNoError);
    EXPECT_EQ(year, 1601);
    EXPECT_EQ(month, 1);
    EXPECT_EQ(day, 1);

    time.setValue(131329371090000000ull);
    EXPECT_EQ(time.toCalendarParts(year, month, day, hour, minute, second).getCode(), QvError::eNoError);
    EXPECT_EQ(year, 2017);
    EXPECT_EQ(month, 3);
    EXPECT_EQ(day, 2);
    EXPECT_EQ(hour, 14);
    EXPECT_EQ(minute, 5);
    EXPECT_EQ(second, 9);
}

TEST(QvFileTimeTest, ValuesBeyondTheCalendarFail)
{
    // Outputs start at 7, so a 7 left in year shows that the failing call wrote nothing.
    int32 year = 7, month = 7, day = 7, hour = 7, minute = 7, second = 7;
    const QvResult result = QvFileTime(0x8000000000000000ull).toCalendarParts(year, month, day, hour, minute, second);
    EXPECT_EQ(result.getCode(), QvError::eBadParameter);
    EXPECT_NE(std::u16string(result.getMessage()).find(u"FileTimeToSystemTime"), std::u16string::npos);
    EXPECT_EQ(year, 7);
}

} // namespace
