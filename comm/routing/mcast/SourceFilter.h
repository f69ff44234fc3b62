#pragma once
// Which streams a carry state may carry. s is the state's own id, b a stream and
// a a candidate anchor; the mode says whose streams pass:
//   0: only the own stream (b = s), anchored at s;
//   1: other streams, anchored at s, carried by the anchor of the stream;
//   2: other streams, anchored at the stream, carried by the own anchor;
//   3: every stream, anchored at the stream.

#include <vector>

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::routing::mcast {

class SourceFilter
{
public:
    explicit SourceFilter(int32 mode) : _mode(mode) {}

    int32 mode() const { return _mode; }
    bool admits(int32 s, int32 b) const;
    bool matches(int32 a, int32 s, int32 b) const;
    bool accepts(int32 a, int32 s, int32 b) const;
    bool anyMatches(const std::vector<int32>& anchors, int32 s, int32 b) const;
    // An empty list behaves as the single anchor 0.
    bool anyAccepts(const std::vector<int32>& anchors, int32 s, int32 b) const;

private:
    // The anchor a stream hangs from: b for modes 2 and 3, s for modes 0 and 1.
    int32 _anchorOf(int32 s, int32 b) const { return _mode >= 2 ? b : s; }

    int32 _mode;
};

} // namespace comm::routing::mcast
