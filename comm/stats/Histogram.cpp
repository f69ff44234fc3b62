/*
 * Sorts samples into bins: an open bin below the range, regular bins across it and an open bin
 * above, each with its own Accumulator, while one overall Accumulator sees every sample. A bin is
 * found by division while the layout is uniform and by scanning once split has made widths differ;
 * open bins stretch their outer bound to the most extreme sample. Merging requires matching
 * layouts, and collect names each bin from its bounds in one of three styles.
 */
#include "comm/stats/Histogram.h"

#include <algorithm>

#include "comm/stats/StatsItems.h"

namespace comm::stats {

namespace {

using Bin = Histogram::Bin;

Bin makeBin(int32 kind, int64 lower, int64 upper)
{
    Bin bin;
    bin.kind = kind;
    bin.lower = lower;
    // A reversed pair gives a zero-width bin, never a negative one.
    bin.upper = std::max(lower, upper);
    return bin;
}

int64 ceilingDivision(int64 numerator, int64 denominator)
{
    const int64 quotient = numerator / denominator;
    // Division truncates toward zero, so one is added only for a remainder with a positive
    // quotient: 7/2 gives 4, and -7/2 gives -3.
    const bool roundUp = (numerator % denominator != 0) && ((numerator > 0) == (denominator > 0));
    return roundUp ? quotient + 1 : quotient;
}

bool sameBin(const Bin& left, const Bin& right)
{
    if (left.kind != right.kind) return false;
    switch (left.kind) {
    // Open bins compare only their fixed bound, since the outer one moves with the samples.
    case Histogram::kOpenBelow: return left.upper == right.upper;
    case Histogram::kOpenAbove: return left.lower == right.lower;
    default: return left.lower == right.lower && left.upper == right.upper;
    }
}

QvString binName(const QvString& prefix, const Bin& bin, int64 divisor, int32 style)
{
    // Truncating division: bounds 1500 and 2500 with divisor 1000 are named 1 and 2.
    const int64 lower = bin.lower / divisor;
    const int64 upper = bin.upper / divisor;
    QvString name;
    const QvChar* text = prefix.getText();
    switch (style) {
    case 1:
        switch (bin.kind) {
        case Histogram::kOpenBelow: name.format(u"%slt%I64d::", text, upper); break;
        case Histogram::kRegular: name.format(u"%s%I64dto%I64d::", text, lower, upper); break;
        case Histogram::kOpenAbove: name.format(u"%sgt%I64d::", text, lower); break;
        default: name.format(u"%s::", text); break;
        }
        break;
    case 2:
        switch (bin.kind) {
        case Histogram::kOpenBelow: name.format(u"lt%I64d", upper); break;
        case Histogram::kRegular: name.format(u"%I64d_%I64d", lower, upper); break;
        case Histogram::kOpenAbove: name.format(u"gt%I64d", lower); break;
        default: name = u"unk"; break;
        }
        break;
    default:
        switch (bin.kind) {
        case Histogram::kOpenBelow: name.format(u"%sbins[<%I64d]::", text, upper); break;
        case Histogram::kRegular: name.format(u"%sbins[%I64d-%I64d]::", text, lower, upper); break;
        case Histogram::kOpenAbove: name.format(u"%sbins[>%I64d]::", text, lower); break;
        default: name.format(u"%sbins[?]::", text); break;
        }
        break;
    }
    return name;
}

} // namespace

Histogram::Histogram(int64 lower, int64 upper)
{
    upper = std::max(lower, upper);
    _bins.push_back(makeBin(kOpenBelow, lower, lower));
    _bins.push_back(makeBin(kRegular, lower, upper));
    _bins.push_back(makeBin(kOpenAbove, upper, upper));
}

Histogram::Histogram(int64 lower, int64 upper, int64 step) : _uniform(true)
{
    step = std::max<int64>(step, 0);
    // With lower 0, upper 10 and step 3, ceil(10/3) = 4 gives bins 0-3, 3-6, 6-9 and 9-12; the
    // last passes upper, and the open-above bin starts at 12.
    const int64 count = (upper <= lower || step == 0) ? 1 : ceilingDivision(upper - lower, step);
    // With a step of 0 the one regular bin spans the range.
    const int64 width = step == 0 ? std::max<int64>(upper - lower, 0) : step;
    _bins.push_back(makeBin(kOpenBelow, lower, lower));
    for (int64 index = 0; index < count; ++index) {
        _bins.push_back(makeBin(kRegular, lower + index * width, lower + (index + 1) * width));
    }
    const int64 top = lower + count * width;
    _bins.push_back(makeBin(kOpenAbove, top, top));
}

void Histogram::split(int64 value)
{
    const std::size_t first = 1;
    const std::size_t last = _bins.size() - 2;
    if (value < _bins[first].lower || value > _bins[last].upper) return;
    std::size_t index = first;
    while (index < last && _bins[index].upper < value) ++index;
    const Bin upperPart = makeBin(kRegular, value, _bins[index].upper);
    _bins[index] = makeBin(kRegular, _bins[index].lower, value);
    _bins.insert(_bins.begin() + static_cast<std::ptrdiff_t>(index) + 1, upperPart);
    // Widths now differ, so _binFor must scan instead of dividing.
    _uniform = false;
}

Histogram::Bin& Histogram::_binFor(int64 value)
{
    Bin& below = _bins.front();
    Bin& above = _bins.back();
    // Compared with the fixed bounds, so values equal to a range bound stay in the regular bins.
    if (value < below.upper) return below;
    if (value > above.lower) return above;
    const int64 width = _bins[1].upper - _bins[1].lower;
    if (_uniform && width > 0) {
        // In the 0-12, step 3 layout, 7 gives ceil(7/3) = 3, the bin 6-9, and 6 gives 2, the bin
        // 3-6, so a shared bound belongs to the lower bin.
        const int64 index = std::clamp<int64>(ceilingDivision(value, width), 1, static_cast<int64>(_bins.size()) - 1);
        return _bins[static_cast<std::size_t>(index)];
    }
    for (std::size_t index = 1; index + 1 < _bins.size(); ++index) {
        if (_bins[index].upper >= value) return _bins[index];
    }
    return _bins[_bins.size() - 2];
}

void Histogram::add(int64 value)
{
    _overall.add(value);
    Bin& bin = _binFor(value);
    if (bin.kind == kOpenBelow && value < bin.lower) bin.lower = value;
    if (bin.kind == kOpenAbove && value > bin.upper) bin.upper = value;
    // Only samples inside the bin's bounds are counted there; the overall accumulator above has
    // already taken the sample regardless.
    if (bin.lower <= value && value <= bin.upper) bin.samples.add(value);
}

bool Histogram::_sameLayout(const Histogram& other) const
{
    return _bins.size() == other._bins.size() &&
           std::equal(_bins.begin(), _bins.end(), other._bins.begin(), sameBin);
}

void Histogram::merge(const Histogram& other)
{
    // Unmatched layouts are ignored entirely, the overall figures included.
    if (!_sameLayout(other)) return;
    _overall.merge(other._overall);
    for (std::size_t index = 0; index < _bins.size(); ++index) {
        Bin& bin = _bins[index];
        const Bin& otherBin = other._bins[index];
        bin.samples.merge(otherBin.samples);
        if (bin.kind == kOpenBelow) bin.lower = std::min(bin.lower, otherBin.lower);
        if (bin.kind == kOpenAbove) bin.upper = std::max(bin.upper, otherBin.upper);
    }
}

void Histogram::collect(collect::CollectItems& items, const QvString& prefix,
                        const collect::CollectOptions& options) const
{
    collect::CollectOptions listing = options;
    // Detail 1 drops to 0, so the overall and each bin list only count and sum.
    if (listing.detail == 1) listing.detail = 0;
    const int64 divisor = effectiveDivisor(options);
    // Style 2 lists only each bin's sample count, without the overall figures.
    if (options.style == 2) {
        for (const Bin& bin : _bins) collect::addValue(items, binName(prefix, bin, divisor, 2), bin.samples.count());
        return;
    }
    _overall.collect(items, prefix, listing);
    for (const Bin& bin : _bins) bin.samples.collect(items, binName(prefix, bin, divisor, options.style), listing);
}

} // namespace comm::stats
