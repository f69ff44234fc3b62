/*
 * Helpers that scale statistics values by the options' divisor before adding them as collect
 * items, and the naming rule for merged records.
 */
#include "comm/stats/StatsItems.h"

namespace comm::stats {

namespace {

constexpr int32 kRealPrecision = 4;
constexpr const QvChar* kAggregateName = u"aggregate";

} // namespace

int64 effectiveDivisor(const collect::CollectOptions& options)
{
    // A zero or negative divisor would divide by zero or flip signs, so it becomes 1.
    return options.divisor <= 0 ? 1 : options.divisor;
}

collect::CollectOptions withDivisor(const collect::CollectOptions& options, int32 divisor)
{
    collect::CollectOptions copy = options;
    copy.divisor = divisor;
    return copy;
}

void addScaledValue(collect::CollectItems& items, const QvString& key, int64 value,
                    const collect::CollectOptions& options)
{
    // Integer division truncates toward zero: 1999 at divisor 1000 lists as 1, and -1999 as -1.
    collect::addValue(items, key, value / effectiveDivisor(options));
}

void addScaledReal(collect::CollectItems& items, const QvString& key, double value,
                   const collect::CollectOptions& options)
{
    items.emplace_back(key, QvString(value / static_cast<double>(effectiveDivisor(options)), kRealPrecision));
}

void mergeRecordName(QvString& name, const QvString& otherName)
{
    if (otherName.getLength() == 0 || name == otherName) return;
    // Example: "" merged with "tx" gives "tx"; "tx" with "rx" gives "aggregate", which then stays
    // "aggregate".
    name = name.getLength() == 0 ? otherName : QvString(kAggregateName);
}

} // namespace comm::stats
