/*
 * Merging keeps the higher score and adds the hits: {90, 1} + {100, 2} gives {100, 3}.
 */
#include "sockets/JInet/Values/FidelityScore.h"

#include <algorithm>
#include <limits>

namespace sockets::jinet {

FidelityScore& FidelityScore::operator+=(const FidelityScore& other)
{
    _score = std::max(_score, other._score);
    _hits += other._hits;
    return *this;
}

FidelityScore FidelityScore::operator+(const FidelityScore& other) const
{
    FidelityScore merged(*this);
    merged += other;
    return merged;
}

void FidelityScore::adjust(int32 delta)
{
    // Widened to 64 bits so that the sum cannot wrap before the clamp; a score of 100 with a delta
    // of -150 becomes 0.
    const int64 adjusted = static_cast<int64>(_score) + delta;
    _score = static_cast<uint32>(std::clamp<int64>(adjusted, 0, std::numeric_limits<uint32>::max()));
}

} // namespace sockets::jinet
