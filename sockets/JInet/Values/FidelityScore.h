#pragma once
// The weight of a found proxy or connection method: the best score any report gave
// it and how many reports were merged into it. Candidates are ranked by the total of
// the two. A plain value, copied everywhere.

#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jinet {

class FidelityScore
{
public:
    // {0, 0}.
    constexpr FidelityScore() = default;
    // One report of the score: {score, 1}.
    constexpr explicit FidelityScore(uint32 score) : _score(score), _hits(1) {}
    constexpr FidelityScore(uint32 score, uint32 hits) : _score(score), _hits(hits) {}

    // Merges another report: the higher score stays, the hits add up.
    FidelityScore& operator+=(const FidelityScore& other);
    FidelityScore operator+(const FidelityScore& other) const;
    // Adds the delta to the score, which never goes below 0 nor past the largest
    // 32-bit value; the hits stay.
    void adjust(int32 delta);

    // score + hits (32-bit, held at 0xFFFFFFFF rather than wrapping): the one number
    // a score becomes in a flat connection record and by which candidates are ranked.
    uint32 getTotal() const
    {
        const uint32 total = _score + _hits;
        return total < _score ? 0xFFFFFFFFu : total;
    }
    // Ranks by total; equal totals are not greater either way.
    bool operator>(const FidelityScore& other) const { return getTotal() > other.getTotal(); }
    bool operator==(const FidelityScore&) const = default;

    uint32 getScore() const { return _score; }
    uint32 getHits() const { return _hits; }

private:
    uint32 _score = 0;
    uint32 _hits = 0;
};

} // namespace sockets::jinet
