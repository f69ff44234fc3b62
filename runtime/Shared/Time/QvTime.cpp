#include "runtime/Shared/Time/QvTime.h"

#include "platform/time/Clocks.h"
#include "platform/time/SystemTime.h"
#include "runtime/Code/QvNativeText.h"
#include "runtime/Code/QvPlatform.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

// Microseconds from 1601-01-01 to 1970-01-01.
constexpr uint64 kEpochOffsetMicroseconds = 11644473600000000ull;
constexpr int32 kHttpDateCapacity = 64;
constexpr int64 kNanosecondsPerSecond = 1000000000;

constexpr const QvChar* kDayNames[] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
constexpr const QvChar* kMonthNames[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                         u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};

} // namespace

uint64 QvTime::getEpochMicroseconds()
{
    return platform::time::systemTimeAsFileTime() / 10 - kEpochOffsetMicroseconds;
}

uint64 QvTime::getEpochMilliseconds()
{
    return getEpochMicroseconds() / 1000;
}

uint64 QvTime::getEpochSeconds()
{
    return getEpochMicroseconds() / 1000000;
}

QvResult QvTime::formatHttpDate(QvString& out, bool localTime)
{
    platform::time::SystemTime time;
    QvString zoneName(u"GMT");
    if (localTime) {
        const platform::time::LocalTime local = platform::time::currentLocalTime();
        time = local.time;
        zoneName = QvNativeText::fromUTF8(local.zoneName);
    } else {
        time = platform::time::currentSystemTime();
    }
    const QvChar* day = time.dayOfWeek < 7 ? kDayNames[time.dayOfWeek] : u"";
    const QvChar* month = time.month >= 1 && time.month <= 12 ? kMonthNames[time.month - 1] : u"";
    // The text is cut to 63 characters, as the 64-character buffer it was made in.
    out.formatLimited(kHttpDateCapacity - 1, u"%s, %02u %s %04u %02u:%02u:%02u %s", day,
                      static_cast<uint32>(time.day), month, static_cast<uint32>(time.year),
                      static_cast<uint32>(time.hour), static_cast<uint32>(time.minute),
                      static_cast<uint32>(time.second), zoneName.getText());
    return QvResult(QvError::eNoError);
}

uint64 QvTime::getMonotonicMicroseconds()
{
    int64 counter = 0;
    int64 frequency = 0;
    // Windows Server 2003 on x64 had an unreliable performance counter.
    const bool counterUnreliable = QvPlatform::isServer2003OnX64();
    // The real counter counts nanoseconds: the common case takes one call.
    if (!counterUnreliable && platform::time::queryRealPerformanceCounter(counter)) {
        return static_cast<uint64>(counter / 1000);
    }
    if (counterUnreliable || !platform::time::queryPerformanceFrequency(frequency) || frequency <= 0 ||
        !platform::time::queryPerformanceCounter(counter)) {
        return static_cast<uint64>(platform::time::tickCount()) * 1000;
    }
    // A counter at a nanosecond frequency: a division by a constant gives the
    // same value as the general form below.
    if (frequency == kNanosecondsPerSecond) return static_cast<uint64>(counter / 1000);
    // Split so that counter x 1000000 cannot overflow.
    return static_cast<uint64>((counter / frequency) * 1000000 + ((counter % frequency) * 1000000) / frequency);
}
