/*
 * Checks the monotonic statistics collection through updatable reporters. Each reporter pulls a
 * thread's scheduler stats through a reader into its own entry, once when created and again on
 * every run. The aggregate total adds the live entries to the values retired from cancelled or
 * destroyed reporters, so in these cases it never falls. A second test covers entry removal and
 * refused null arguments.
 */
#include <gtest/gtest.h>

#include <memory>

#include "comm/app/thread/AggregateThreadingStats.h"
#include "comm/schedule/task/UpdatableStatsReporter.h"

using comm::app::thread::AggregateThreadingStats;

namespace threading_stats_test {

using Collection = comm::stats::SafeMonotonicStatsCollection<AggregateThreadingStats>;
using Reporter = comm::schedule::task::UpdatableStatsReporter<AggregateThreadingStats>;

// A thread's scheduler statistics that the test moves on by hand.
struct ThreadRecord
{
    std::shared_ptr<comm::schedule::SchedulerStats> stats = std::make_shared<comm::schedule::SchedulerStats>();

    Reporter::Reader reader() const
    {
        // The reader captures the shared_ptr by value, so it keeps the stats alive after a
        // temporary ThreadRecord is gone, as in the second test.
        return [stats = stats](AggregateThreadingStats& out) { out.scheduler = *stats; };
    }
};

// Optionally reports the number of live entries through entries.
uint64 totalTasks(Collection& collection, std::size_t* entries = nullptr)
{
    comm::stats::StatsAggregate<AggregateThreadingStats> aggregate;
    collection.aggregate(aggregate);
    if (entries)
        *entries = aggregate.entries.size();
    return aggregate.total.scheduler.tasksScheduled;
}

} // namespace threading_stats_test

using namespace threading_stats_test;

TEST(ThreadingStatsTest, ReportsAreCopiedOnEachRunAndTotalsNeverDecrease)
{
    const auto collection = std::make_shared<Collection>();
    ThreadRecord first;
    ThreadRecord second;
    first.stats->tasksScheduled = 3;
    std::shared_ptr<Reporter> firstReporter;
    std::shared_ptr<Reporter> secondReporter;
    ASSERT_EQ(Reporter::create(first.reader(), collection, firstReporter), 2000);
    ASSERT_EQ(Reporter::create(second.reader(), collection, secondReporter), 2000);
    std::size_t entries = 0;
    // The total is 3 + 0, because only the first record had a value when both reporters were made.
    EXPECT_EQ(totalTasks(*collection, &entries), 3u) << "filled when made";
    EXPECT_EQ(entries, 2u);

    first.stats->tasksScheduled = 5;
    second.stats->tasksScheduled = 7;
    EXPECT_EQ(totalTasks(*collection), 3u) << "nothing copied between runs";
    EXPECT_EQ(firstReporter->run(), 2000);
    EXPECT_EQ(secondReporter->run(), 2000);
    // The total is 5 + 7 after both runs.
    EXPECT_EQ(totalTasks(*collection), 12u);

    first.stats->tasksScheduled = 6;
    firstReporter->cancel();
    // After cancel, run returns 2028 but still retires the final 6. That gives 6 + 7 = 13, with
    // one live entry left.
    EXPECT_EQ(firstReporter->run(), 2028);
    EXPECT_EQ(totalTasks(*collection, &entries), 13u) << "the last values are retired";
    EXPECT_EQ(entries, 1u);

    second.stats->tasksScheduled = 9;
    secondReporter.reset();
    // Destroying the reporter retires second's current 9 without a run, giving 6 + 9 = 15.
    EXPECT_EQ(totalTasks(*collection, &entries), 15u) << "a reporter dropped with its scheduler retires too";
    EXPECT_EQ(entries, 0u);
}

TEST(ThreadingStatsTest, RemovingEntriesAndMissingParts)
{
    Collection collection;
    EXPECT_EQ(collection.name(), QvString(u"MonotonicStatsCollection"));
    std::shared_ptr<Collection::Entry> entry;
    ASSERT_EQ(collection.createEntry(entry), 2000);
    EXPECT_EQ(collection.removeEntry(nullptr), 2002);
    EXPECT_EQ(collection.removeEntry(entry), 2000);
    EXPECT_EQ(collection.removeEntry(entry), 2008) << "removed before";

    std::shared_ptr<Reporter> reporter;
    EXPECT_EQ(Reporter::create(nullptr, std::make_shared<Collection>(), reporter), 2002);
    EXPECT_EQ(Reporter::create(ThreadRecord().reader(), nullptr, reporter), 2002);
    // Constructed directly rather than through create, so the reporter holds no entry.
    Reporter unregistered(ThreadRecord().reader(), std::make_shared<Collection>());
    EXPECT_EQ(unregistered.run(), 2021) << "no entry";
    EXPECT_EQ(unregistered.type(), comm::schedule::task::kGenericAction);
}
