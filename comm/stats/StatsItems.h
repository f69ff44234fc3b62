#pragma once
// Collect items of statistics values: numbers divided by the options' divisor
// (0 counts as 1) before they are written, nested values listed under a key
// prefix, and the naming rule of aggregated records.

#include "comm/collect/CollectItems.h"
#include "comm/collect/CollectOptions.h"

namespace comm::stats {

// The divisor that lists microseconds in milliseconds.
inline constexpr int32 kMillisecondDivisor = 1000;

// The options' divisor, 1 when it is 0 or less.
int64 effectiveDivisor(const collect::CollectOptions& options);
// A copy of the options with another divisor: nested durations in microseconds
// are listed with 1000 so that they read in milliseconds.
collect::CollectOptions withDivisor(const collect::CollectOptions& options, int32 divisor);

// value / divisor in signed decimal (integer division).
void addScaledValue(collect::CollectItems& items, const QvString& key, int64 value,
                    const collect::CollectOptions& options);
// value / divisor with "%.*g" at precision 4.
void addScaledReal(collect::CollectItems& items, const QvString& key, double value,
                   const collect::CollectOptions& options);

// Lists a nested value (Accumulator, Histogram, TimeSeries) with its keys after the
// prefix, as in "runs::count".
template <typename NestedT>
void collectNested(collect::CollectItems& items, const QvString& prefix, const NestedT& nested,
                   const collect::CollectOptions& options)
{
    nested.collect(items, prefix, options);
}

// The name a record keeps when another record is merged into it: its own, the
// other's when its own is empty, and "aggregate" when both differ.
void mergeRecordName(QvString& name, const QvString& otherName);

} // namespace comm::stats
