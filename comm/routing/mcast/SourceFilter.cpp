/*
 * Decides, by mode, whether a carry state with id s passes stream b and under which anchor a.
 * admits applies the mode's stream rule, and matches also needs a to be the stream's own anchor.
 * accepts needs an anchor other than that one, and modes 1 and 2 narrow it further. The any forms
 * test a list of anchors.
 */
#include "comm/routing/mcast/SourceFilter.h"

#include <algorithm>

namespace comm::routing::mcast {

bool SourceFilter::admits(int32 s, int32 b) const
{
    switch (_mode) {
    case 0: return b == s;
    case 1:
    case 2: return b != s;
    case 3: return true;
    default: return false;
    }
}

bool SourceFilter::matches(int32 a, int32 s, int32 b) const
{
    return admits(s, b) && a == _anchorOf(s, b);
}

bool SourceFilter::accepts(int32 a, int32 s, int32 b) const
{
    // Mode 1 with s=5 and b=7 gives the anchor 5, so a=7 is accepted and a=5 is rejected because
    // it is the stream's own anchor.
    if (!admits(s, b) || a == _anchorOf(s, b)) return false;
    switch (_mode) {
    case 1: return a == b;
    case 2: return a == s;
    default: return true;
    }
}

bool SourceFilter::anyMatches(const std::vector<int32>& anchors, int32 s, int32 b) const
{
    return std::ranges::any_of(anchors, [&](int32 a) { return matches(a, s, b); });
}

bool SourceFilter::anyAccepts(const std::vector<int32>& anchors, int32 s, int32 b) const
{
    // Mode 3 with s=1 and b=2: anchor 0 differs from the stream's anchor 2, so an empty list
    // accepts.
    if (anchors.empty()) return accepts(0, s, b);
    return std::ranges::any_of(anchors, [&](int32 a) { return accepts(a, s, b); });
}

} // namespace comm::routing::mcast
