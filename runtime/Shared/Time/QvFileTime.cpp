/*
 * Converts the stored file time to calendar fields through platform::time::fileTimeToSystemTime.
 * When the conversion fails, it returns a Win32-style error built from the named invalid-parameter
 * code and writes none of the outputs.
 */
#include "runtime/Shared/Time/QvFileTime.h"

#include "platform/time/SystemTime.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace {

constexpr int32 kErrorInvalidParameter = 87;

} // namespace

QvResult QvFileTime::toCalendarParts(int32& year, int32& month, int32& day, int32& hour, int32& minute,
                                     int32& second) const
{
    platform::time::SystemTime time;
    if (!platform::time::fileTimeToSystemTime(_value, time)) {
        return QvResult::fromWin32Error(u"FileTimeToSystemTime", kErrorInvalidParameter);
    }
    year = time.year;
    month = time.month;
    day = time.day;
    hour = time.hour;
    minute = time.minute;
    second = time.second;
    return QvResult(QvError::eNoError);
}
