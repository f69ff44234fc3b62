#pragma once
// Count, sum, extremes, last value and spread of 64-bit samples (durations in
// microseconds, sizes, counts). A plain value: copies are independent and it
// takes no lock (its owner guards it where threads meet).

#include "comm/collect/CollectItems.h"
#include "comm/collect/CollectOptions.h"

namespace comm::stats {

class Accumulator
{
public:
    void add(int64 value);
    // Adds the other's samples: counts and sums add, extremes widen (an empty
    // accumulator takes the other's), last becomes the other's last.
    void merge(const Accumulator& other);

    int64 count() const { return _count; }
    int64 sum() const { return _sum; }
    int64 sumOfSquares() const { return _sumOfSquares; }
    int64 minimum() const { return _minimum; }
    int64 maximum() const { return _maximum; }
    int64 last() const { return _last; }
    // 0 without samples.
    double average() const;
    // The sample variance (divisor count - 1); 0 below two samples.
    double variance() const;
    double stddev() const;

    // Keys after the prefix: detail 0 "count", "sum"; 1 also "last", "average",
    // "max"; 2 "count", "sum", "last", "average", "variance", "stddev", "min", "max".
    // Values are divided by the divisor (variance twice), the count never.
    void collect(collect::CollectItems& items, const QvString& prefix, const collect::CollectOptions& options) const;

private:
    int64 _count = 0;
    int64 _sum = 0;
    int64 _sumOfSquares = 0;
    int64 _minimum = 0;
    int64 _maximum = 0;
    int64 _last = 0;
};

} // namespace comm::stats
