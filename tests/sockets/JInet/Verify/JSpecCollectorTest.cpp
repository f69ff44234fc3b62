/*
 * Checks JSpecCollector, which holds submitted pairs of a JConnectionSpec and its JSpecExtra and
 * sorts them with an ISpecRanker. Entries start with rank -1, and sort asks the ranker only for
 * entries still unranked. It orders them best first and keeps submission order among equal ranks.
 * TableRanker answers from a table keyed by record address and counts its calls, which shows which
 * entries were asked again.
 */
#include "sockets/JInet/Verify/JSpecCollector.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "sockets/JInet/Protocol/ISpecRanker.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JSpecExtra.h"

namespace sockets::jinet {
namespace {

// Ranks by a table keyed by the record and counts how often it is asked.
class TableRanker final : public ISpecRanker
{
public:
    int32 getProtocolIndex() const override { return 1; }
    const QvChar* getName() const override { return u"Table"; }
    int64 rank(const std::shared_ptr<JConnectionSpec>& spec, const std::shared_ptr<JSpecExtra>&) override
    {
        ++calls;
        // at throws for a record missing from the table, so a request for an unexpected entry
        // fails the test.
        return ranks.at(spec.get());
    }

    std::map<const JConnectionSpec*, int64> ranks;
    int calls = 0;
};

struct Candidate
{
    // Each Candidate owns fresh records, so their addresses are distinct table keys.
    std::shared_ptr<JConnectionSpec> spec = std::make_shared<JConnectionSpec>();
    std::shared_ptr<JSpecExtra> extra = std::make_shared<JSpecExtra>();
};

TEST(JSpecCollectorTest, SortsBestFirstKeepsSubmissionOrderOfEqualRanksAndRanksEachEntryOnce)
{
    JSpecCollector collector;
    TableRanker ranker;
    const Candidate firstFive, seven, secondFive;
    ranker.ranks = {{firstFive.spec.get(), 5}, {seven.spec.get(), 7}, {secondFive.spec.get(), 5}};
    for (const Candidate* candidate : {&firstFive, &seven, &secondFive}) {
        collector.submitSpec(candidate->spec, candidate->extra);
    }
    EXPECT_EQ(collector.getEntry(0).rank, -1);

    collector.sort(ranker);
    // The second sort makes no calls, as the total of three shows, so a ranked entry keeps its
    // rank.
    collector.sort(ranker);

    ASSERT_EQ(collector.count(), 3u);
    EXPECT_EQ(collector.getEntry(0).spec, seven.spec);
    EXPECT_EQ(collector.getEntry(0).extra, seven.extra);
    EXPECT_EQ(collector.getEntry(1).spec, firstFive.spec);
    EXPECT_EQ(collector.getEntry(2).spec, secondFive.spec);
    EXPECT_EQ(collector.getEntry(1).rank, 5);
    EXPECT_EQ(ranker.calls, 3);
}

TEST(JSpecCollectorTest, AnEntryLeftUnrankedIsAskedAgainAndLaterEntriesJoinTheOrder)
{
    JSpecCollector collector;
    TableRanker ranker;
    const Candidate unrankable, four, nine;
    // A rank of -1 leaves the entry unranked, so the second sort asks again: 2 calls for it plus 1
    // for each other entry make 4. It still ends up last.
    ranker.ranks = {{unrankable.spec.get(), -1}, {four.spec.get(), 4}, {nine.spec.get(), 9}};
    collector.submitSpec(unrankable.spec, unrankable.extra);
    collector.submitSpec(four.spec, four.extra);
    collector.sort(ranker);

    collector.submitSpec(nine.spec, nine.extra);
    collector.sort(ranker);

    EXPECT_EQ(ranker.calls, 4); // the unrankable one twice, the others once each
    EXPECT_EQ(collector.getEntry(0).spec, nine.spec);
    EXPECT_EQ(collector.getEntry(1).spec, four.spec);
    EXPECT_EQ(collector.getEntry(2).spec, unrankable.spec);

    collector.clear();
    EXPECT_EQ(collector.count(), 0u);
}

} // namespace
} // namespace sockets::jinet
