/*
 * Keeps running totals so that the mean and the sample variance come from count, sum and sum of
 * squares without storing samples. merge combines two accumulators as add combines one sample, and
 * collect publishes the figures scaled by the options' divisor.
 */
#include "comm/stats/Accumulator.h"

#include <algorithm>
#include <cmath>

#include "comm/stats/StatsItems.h"

namespace comm::stats {

namespace {

// Sums wrap instead of overflowing (the values are exact while they fit).
int64 wrappingAdd(int64 left, int64 right)
{
    // Unsigned arithmetic wraps modulo 2^64 by definition, where signed overflow would be
    // undefined.
    return static_cast<int64>(static_cast<uint64>(left) + static_cast<uint64>(right));
}

int64 wrappingSquare(int64 value)
{
    return static_cast<int64>(static_cast<uint64>(value) * static_cast<uint64>(value));
}

} // namespace

void Accumulator::add(int64 value)
{
    ++_count;
    _sum = wrappingAdd(_sum, value);
    _sumOfSquares = wrappingAdd(_sumOfSquares, wrappingSquare(value));
    _last = value;
    // The first sample sets both extremes, since the zero defaults are not real values.
    if (_count == 1) {
        _minimum = _maximum = value;
    } else if (value < _minimum) {
        _minimum = value;
    } else if (value > _maximum) {
        _maximum = value;
    }
}

void Accumulator::merge(const Accumulator& other)
{
    // Merging an empty accumulator changes nothing, last included.
    if (other._count == 0) return;
    if (_count == 0) {
        _minimum = other._minimum;
        _maximum = other._maximum;
    } else {
        _minimum = std::min(_minimum, other._minimum);
        _maximum = std::max(_maximum, other._maximum);
    }
    _count += other._count;
    _sum = wrappingAdd(_sum, other._sum);
    _sumOfSquares = wrappingAdd(_sumOfSquares, other._sumOfSquares);
    _last = other._last;
}

double Accumulator::average() const
{
    return _count == 0 ? 0.0 : static_cast<double>(_sum) / static_cast<double>(_count);
}

double Accumulator::variance() const
{
    if (_count < 2) return 0.0;
    // The square of the sum in 64-bit integers while it fits, in doubles beyond.
    int64 squaredSum = 0;
    double squaredSumOverCount = 0.0;
    // A sum of 4e9 squares to 1.6e19, past the int64 range, so the double path is taken.
    if (__builtin_mul_overflow(_sum, _sum, &squaredSum)) {
        squaredSumOverCount = static_cast<double>(_sum) * static_cast<double>(_sum) / static_cast<double>(_count);
    } else {
        squaredSumOverCount = static_cast<double>(squaredSum) / static_cast<double>(_count);
    }
    // Samples 2, 4, 6 give sum 12 and squares 56, so (56 - 144/3) / 2 = 4.
    return (static_cast<double>(_sumOfSquares) - squaredSumOverCount) / static_cast<double>(_count - 1);
}

double Accumulator::stddev() const
{
    return _count < 2 ? 0.0 : std::sqrt(variance());
}

void Accumulator::collect(collect::CollectItems& items, const QvString& prefix,
                          const collect::CollectOptions& options) const
{
    collect::addValue(items, prefix + u"count", _count);
    addScaledValue(items, prefix + u"sum", _sum, options);
    if (options.detail <= 0) return;
    addScaledValue(items, prefix + u"last", _last, options);
    addScaledReal(items, prefix + u"average", average(), options);
    if (options.detail >= 2) {
        // Variance is in squared units, so it is divided by the divisor twice.
        const auto divisor = static_cast<double>(effectiveDivisor(options));
        items.emplace_back(prefix + u"variance", QvString(variance() / divisor / divisor, 4));
        addScaledReal(items, prefix + u"stddev", stddev(), options);
        addScaledValue(items, prefix + u"min", _minimum, options);
    }
    // This sits outside the detail-2 block, so detail 1 also lists max but not min.
    addScaledValue(items, prefix + u"max", _maximum, options);
}

} // namespace comm::stats
