/*
 * Pins down FidelityScore's arithmetic. A score pairs a value with a hit count, and merging keeps
 * the larger value while summing the hits. The total is the value plus the hits, held at the
 * uint32 maximum. adjust() clamps the value to the uint32 range and leaves the hits alone, and >
 * compares totals only.
 */
#include "sockets/JInet/Values/FidelityScore.h"

#include <gtest/gtest.h>

#include <limits>

namespace sockets::jinet {
namespace {

TEST(FidelityScoreTest, MergingKeepsTheHigherScoreAndAddsTheHits)
{
    // The default is (0, 0), and a one-argument score counts one hit.
    EXPECT_EQ(FidelityScore(0, 0), FidelityScore());
    FidelityScore score(200);
    EXPECT_EQ(FidelityScore(200, 1), score);

    // + leaves its operands unchanged: 200 beats 80, the hits add to 1 + 1 = 2, and the total is
    // 202.
    const FidelityScore merged = score + FidelityScore(80);
    EXPECT_EQ(FidelityScore(200, 1), score);
    EXPECT_EQ(FidelityScore(200, 2), merged);
    EXPECT_EQ(202u, merged.getTotal());

    // 300 beats 200 and the hits add to 1 + 4 = 5.
    score += FidelityScore(300, 4);
    EXPECT_EQ(FidelityScore(300, 5), score);
}

TEST(FidelityScoreTest, AdjustingNeverLeavesTheRangeOfTheScore)
{
    struct Case
    {
        FidelityScore start;
        int32 delta;
        FidelityScore expected;
    };
    // 20 - 30 floors at 0, 20 - 20 reaches 0 exactly, and 20 - 19 leaves 1. The most negative
    // delta on 0 stays 0, and max - 1 plus 5 stops at max. Hit counts never change.
    const Case cases[] = {
        {{20, 1}, -30, {0, 1}},
        {{20, 1}, -20, {0, 1}},
        {{20, 1}, -19, {1, 1}},
        {{0, 3}, 5, {5, 3}},
        {{0, 0}, std::numeric_limits<int32>::min(), {0, 0}},
        {{std::numeric_limits<uint32>::max() - 1, 2}, 5, {std::numeric_limits<uint32>::max(), 2}},
    };
    for (const Case& c : cases) {
        FidelityScore score = c.start;
        score.adjust(c.delta);
        EXPECT_EQ(c.expected, score) << "start " << c.start.getScore() << " delta " << c.delta;
    }
}

TEST(FidelityScoreTest, RanksByTotal)
{
    // Totals 203 > 202 and 10 > 9; the next pair both total 102.
    EXPECT_TRUE(FidelityScore(200, 3) > FidelityScore(200, 2));
    EXPECT_TRUE(FidelityScore(10, 0) > FidelityScore(0, 9));
    // Equal totals: neither ranks above the other.
    EXPECT_FALSE(FidelityScore(100, 2) > FidelityScore(101, 1));
    EXPECT_FALSE(FidelityScore(101, 1) > FidelityScore(100, 2));
}

TEST(FidelityScoreTest, TotalsHoldAtTheTopInsteadOfWrapping)
{
    constexpr uint32 kTop = std::numeric_limits<uint32>::max();
    struct Case
    {
        FidelityScore score;
        uint32 total;
    };
    // kTop - 5 plus 5 reaches kTop exactly; kTop - 1 plus 5 would wrap to 3 but holds at kTop. The
    // merged case keeps kTop with 2 hits, so it also holds.
    const Case cases[] = {
        {{kTop, 1}, kTop},
        {{kTop - 1, 5}, kTop},
        {{kTop - 5, 5}, kTop},
        {{200, 1}, 201},
        {FidelityScore(kTop, 1) + FidelityScore(200, 1), kTop},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.total, c.score.getTotal()) << c.score.getScore() << " + " << c.score.getHits();
    }
    // A held total still ranks above an ordinary one.
    EXPECT_TRUE(FidelityScore(kTop, 1) > FidelityScore(200, 1));
}

} // namespace
} // namespace sockets::jinet
