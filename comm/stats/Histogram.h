#pragma once
// Samples counted over fixed bins: an open-below bin, contiguous regular bins and
// an open-above bin, each with its own accumulator, and one accumulator over all
// samples. The open bins move their outer bound to the most extreme sample they
// took. Histograms are built and split once, before the first sample; merging
// needs identical layouts. A plain value without a lock, like Accumulator.

#include <vector>

#include "comm/stats/Accumulator.h"

namespace comm::stats {

class Histogram
{
public:
    enum BinKind : int32
    {
        kRegular = 0,
        kOpenBelow = 1,
        kOpenAbove = 2,
    };

    struct Bin
    {
        int32 kind = kRegular;
        int64 lower = 0;
        int64 upper = 0;
        Accumulator samples;
    };

    // Bins: open below at lower, [lower, upper], open above at upper (an upper below
    // lower is taken as lower).
    Histogram(int64 lower, int64 upper);
    // Uniform bins of width step from lower: ceil((upper - lower) / step) of them, one
    // when upper <= lower or step is 0 (a negative step counts as 0). The lookup of
    // a sample counts bins from 0, not from lower, so uniform histograms are built
    // with lower equal to step.
    Histogram(int64 lower, int64 upper, int64 step);

    // Splits the regular bin that holds the value in two at the value; values
    // outside the regular bins change nothing. The lookup is no longer uniform.
    void split(int64 value);
    void add(int64 value);
    // Merges the other's samples when both have the same bins; otherwise nothing.
    void merge(const Histogram& other);

    const Accumulator& overall() const { return _overall; }
    const std::vector<Bin>& bins() const { return _bins; }
    bool isUniform() const { return _uniform; }

    // Lists itself at detail 0 when asked for detail 1. Style 0: the overall
    // accumulator, then each bin as "bins[<U]::", "bins[L-U]::", "bins[>L]::";
    // style 1 the same with "ltU::", "LtoU::", "gtL::"; style 2 only each bin's count
    // under "ltU", "L_U", "gtL" without the prefix. Bounds are divided by the divisor.
    void collect(collect::CollectItems& items, const QvString& prefix, const collect::CollectOptions& options) const;

private:
    // The bin a sample goes to, by the open bins' fixed bounds and the lookup.
    Bin& _binFor(int64 value);
    bool _sameLayout(const Histogram& other) const;

    Accumulator _overall;
    std::vector<Bin> _bins;
    bool _uniform = false;
};

} // namespace comm::stats
