/*
 * Tests the stats value types and how collectNested lists them as key and text items under detail,
 * style and divisor options. Accumulator keeps count, sum, last, average, variance, stddev, min
 * and max. Histogram holds one Accumulator per bin, with open bins below and above its range, plus
 * an overall one. TimeSeries keeps timestamped values limited by a capacity and an optional
 * window, and reads the time from a per-thread provider that the test swaps. listValue flattens
 * the items to wide strings, so expected lists can be written as literals.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "comm/stats/Accumulator.h"
#include "comm/stats/Histogram.h"
#include "comm/stats/StatsItems.h"
#include "comm/stats/TimeSeries.h"
#include "comm/time/PlatformTime.h"
#include "tests/support/WideText.h"

namespace {

using comm::collect::CollectItems;
using comm::collect::CollectOptions;
using comm::stats::Accumulator;
using comm::stats::Histogram;
using comm::stats::TimeSeries;

using ItemList = std::vector<std::pair<std::u16string, std::u16string>>;

// Detail picks how many keys are listed, style the key format and divisor the scale of the values;
// the prefix goes in front of every key.
template <typename ValueT>
ItemList listValue(const ValueT& value, int32 detail, int32 style = 0, int32 divisor = 1,
                   const char16_t* prefix = u"")
{
    CollectOptions options;
    options.detail = detail;
    options.style = style;
    options.divisor = divisor;
    CollectItems items;
    comm::stats::collectNested(items, prefix, value, options);
    ItemList list;
    for (const auto& [key, text] : items) list.emplace_back(qvtest::wide(key), qvtest::wide(text));
    return list;
}

// A provider whose time the test sets, in microseconds.
class StatsTestClock final : public comm::time::ITimeProvider
{
public:
    int64 nowUs = 0;
    int64 now() override { return nowUs; }
    int64 resync() override { return nowUs; }
};

// Installs a settable clock as this thread's time provider and puts the previous provider back on
// destruction, so the test clock does not leak into other tests.
class ScopedStatsTestClock
{
public:
    ScopedStatsTestClock() : clock(std::make_shared<StatsTestClock>())
    {
        _previous = comm::time::exchangeThreadTimeProvider(clock);
    }
    ~ScopedStatsTestClock() { comm::time::exchangeThreadTimeProvider(_previous); }
    std::shared_ptr<StatsTestClock> clock;

private:
    std::shared_ptr<comm::time::ITimeProvider> _previous;
};

TEST(Accumulator, OneSampleAndTwoSamples)
{
    Accumulator one;
    one.add(7);
    // With detail 2 all eight keys are listed; one sample has variance and stddev 0.
    EXPECT_EQ((ItemList{{u"count", u"1"}, {u"sum", u"7"}, {u"last", u"7"}, {u"average", u"7"},
                        {u"variance", u"0"}, {u"stddev", u"0"}, {u"min", u"7"}, {u"max", u"7"}}),
              listValue(one, 2));

    Accumulator two;
    two.add(2);
    two.add(4);
    // For 2 and 4 the mean is 3 and the squared deviations are 1 + 1 = 2; dividing by n - 1 = 1
    // gives 2. The stddev is √2, printed to three decimals as 1.414.
    EXPECT_DOUBLE_EQ(2.0, two.variance());
    EXPECT_EQ((ItemList{{u"count", u"2"}, {u"sum", u"6"}, {u"last", u"4"}, {u"average", u"3"},
                        {u"variance", u"2"}, {u"stddev", u"1.414"}, {u"min", u"2"}, {u"max", u"4"}}),
              listValue(two, 2));
    // Detail 0 lists only count and sum, while detail 1 adds last, average and max.
    EXPECT_EQ((ItemList{{u"count", u"2"}, {u"sum", u"6"}}), listValue(two, 0));
    EXPECT_EQ((ItemList{{u"runs::count", u"2"}, {u"runs::sum", u"6"}, {u"runs::last", u"4"},
                        {u"runs::average", u"3"}, {u"runs::max", u"4"}}),
              listValue(two, 1, 0, 1, u"runs::"));
}

TEST(Accumulator, DivisorScalesValuesButNotTheCount)
{
    Accumulator micros;
    micros.add(1234567);
    micros.add(1000);
    const ItemList items = listValue(micros, 2, 0, 1000);
    EXPECT_EQ((std::pair<std::u16string, std::u16string>{u"count", u"2"}), items[0]);
    // The sum 1,234,567 + 1,000 = 1,235,567 divided by 1000 gives 1235, so division truncates, as
    // the 1 for min and the 1234 for max also show.
    EXPECT_EQ(u"1235", items[1].second) << "sum 1,235,567 us in ms";
    EXPECT_EQ(u"1", items[6].second) << "min";
    EXPECT_EQ(u"1234", items[7].second) << "max";

    Accumulator sum;
    sum.add(1234567);
    EXPECT_EQ(u"1234", listValue(sum, 0, 0, 1000)[1].second);
    EXPECT_EQ(u"1234567", listValue(sum, 0, 0, 0)[1].second) << "divisor 0 counts as 1";

    Accumulator spread;
    spread.add(2000);
    spread.add(4000);
    // For 2000 and 4000 the variance is 2,000,000; dividing by 1000² gives 2.
    EXPECT_EQ(u"2", listValue(spread, 2, 0, 1000)[4].second) << "variance divided twice";
}

TEST(Accumulator, MergeIntoEmptyTakesTheOthersExtremes)
{
    Accumulator other;
    other.add(-3);
    other.add(9);
    Accumulator empty;
    // Merging into an empty accumulator takes over the other's count, extremes and last value.
    empty.merge(other);
    EXPECT_EQ(-3, empty.minimum());
    EXPECT_EQ(9, empty.maximum());
    EXPECT_EQ(2, empty.count());
    EXPECT_EQ(9, empty.last());

    Accumulator wider;
    wider.add(20);
    wider.merge(other);
    wider.merge(Accumulator());
    EXPECT_EQ(-3, wider.minimum());
    EXPECT_EQ(20, wider.maximum());
    // The sum is 20 + (-3) + 9 = 26. The last value comes from the merged-in accumulator, and
    // merging an empty one changes nothing.
    EXPECT_EQ(26, wider.sum());
    EXPECT_EQ(9, wider.last());
}

// Lists each bin as (kind, lower, upper) so a layout can be compared in one check.
std::vector<std::tuple<int32, int64, int64>> binLayout(const Histogram& histogram)
{
    std::vector<std::tuple<int32, int64, int64>> layout;
    for (const auto& bin : histogram.bins()) layout.emplace_back(bin.kind, bin.lower, bin.upper);
    return layout;
}

TEST(Histogram, SplitBinsAndWhereSamplesLand)
{
    Histogram histogram(0, 100);
    histogram.split(10);
    histogram.split(50);
    // 500 lies outside the range 0 to 100, so this split adds no bin.
    histogram.split(500);
    using Layout = std::vector<std::tuple<int32, int64, int64>>;
    // Kind 1 is the open bin below the range and kind 2 the open bin above; the split bins run
    // between them.
    EXPECT_EQ((Layout{{1, 0, 0}, {0, 0, 10}, {0, 10, 50}, {0, 50, 100}, {2, 100, 100}}), binLayout(histogram));

    const struct
    {
        int64 sample;
        std::size_t bin;
    } cases[] = {{10, 1}, {0, 1}, {11, 2}, {100, 3}, {-5, 0}, {150, 4}};
    for (const auto& entry : cases) {
        const int64 before = histogram.bins()[entry.bin].samples.count();
        histogram.add(entry.sample);
        EXPECT_EQ(before + 1, histogram.bins()[entry.bin].samples.count()) << entry.sample;
    }
    // The open bins stretch their outer bounds to the most extreme samples they received.
    EXPECT_EQ(-5, histogram.bins().front().lower);
    EXPECT_EQ(150, histogram.bins().back().upper);
    EXPECT_EQ(6, histogram.overall().count());
}

TEST(Histogram, UniformLookupCountsBinsFromZero)
{
    Histogram priorities(1, 10, 1);
    EXPECT_TRUE(priorities.isUniform());
    // With bounds 1 to 10 and step 1 there are 9 bins of width 1, plus the 2 open bins, making 11.
    ASSERT_EQ(11u, priorities.bins().size());
    priorities.add(3);
    EXPECT_EQ(3, priorities.bins()[3].lower);
    // Here a sample equal to a bin's lower bound lands in that bin: 3 goes to bins[3] and 1 to
    // bins[1].
    EXPECT_EQ(1, priorities.bins()[3].samples.count()) << "3 lands in [3, 4]";
    priorities.add(1);
    EXPECT_EQ(1, priorities.bins()[1].samples.count());

    Histogram zeroStep(0, 50, 0);
    // A step of 0 gives a single bin over the whole range, between the two open bins.
    EXPECT_EQ(3u, zeroStep.bins().size());
    zeroStep.add(20);
    EXPECT_EQ(1, zeroStep.bins()[1].samples.count());
}

TEST(Histogram, MergeNeedsTheSameBins)
{
    Histogram left(0, 100);
    left.split(10);
    Histogram same(0, 100);
    same.split(10);
    same.add(5);
    same.add(-20);
    Histogram different(0, 100);
    different.split(20);
    different.add(5);

    left.merge(different);
    // Layouts that differ (split at 20 against 10) make the merge a no-op.
    EXPECT_EQ(0, left.overall().count());
    left.merge(same);
    EXPECT_EQ(2, left.overall().count());
    EXPECT_EQ(1, left.bins()[1].samples.count());
    EXPECT_EQ(-20, left.bins()[0].lower) << "the open bin takes the other's extreme";
}

TEST(Histogram, ListingStyles)
{
    Histogram histogram(0, 100000);
    histogram.split(10000);
    histogram.add(5000);
    histogram.add(-1000);
    // With divisor 1000, the sum 5000 - 1000 = 4000 lists as 4, and the bin labels are scaled too:
    // 10,000 becomes 10.
    const ItemList bracketed = listValue(histogram, 1, 0, 1000, u"runs::");
    EXPECT_EQ((ItemList{{u"runs::count", u"2"},
                        {u"runs::sum", u"4"},
                        {u"runs::bins[<0]::count", u"1"},
                        {u"runs::bins[<0]::sum", u"-1"},
                        {u"runs::bins[0-10]::count", u"1"},
                        {u"runs::bins[0-10]::sum", u"5"},
                        {u"runs::bins[10-100]::count", u"0"},
                        {u"runs::bins[10-100]::sum", u"0"},
                        {u"runs::bins[>100]::count", u"0"},
                        {u"runs::bins[>100]::sum", u"0"}}),
              bracketed);

    const ItemList compact = listValue(histogram, 0, 1, 1, u"p::");
    // At detail 0 the overall count and sum fill items 0 and 1, and each bin adds two keys, so
    // bins start at 2, 4, 6 and 8.
    EXPECT_EQ(u"p::lt0::count", compact[2].first);
    EXPECT_EQ(u"p::0to10000::count", compact[4].first);
    EXPECT_EQ(u"p::gt100000::count", compact[8].first);

    // Style 2 gives one item per bin: the bin's name as key and its sample count as text.
    EXPECT_EQ((ItemList{{u"lt0", u"1"}, {u"0_10000", u"1"}, {u"10000_100000", u"0"}, {u"gt100000", u"0"}}),
              listValue(histogram, 2, 2, 1, u"p::"));
    // 8 keys times 5 accumulators (the overall one and 4 bins) is 40.
    EXPECT_EQ(40u, listValue(histogram, 2).size()) << "detail 2: eight keys for the overall and each bin";
    EXPECT_EQ(u"bins[<0]::count", listValue(histogram, 0)[2].first) << "the open-below bin is named by its fixed bound";
}

TEST(TimeSeries, KeepsTheNewestUpToCapacityAndWindow)
{
    ScopedStatsTestClock time;
    TimeSeries series(3);
    for (int64 value = 1; value <= 4; ++value) {
        time.clock->nowUs = value * 1000000;
        series.record(value);
    }
    // Times are listed in milliseconds (4,000,000 µs becomes 4000) with the newest first; capacity
    // 3 dropped the oldest value, 1.
    EXPECT_EQ((ItemList{{u"s::size", u"3"}, {u"s::capacity", u"3"}, {u"s::entries[4000]", u"4"},
                        {u"s::entries[3000]", u"3"}, {u"s::entries[2000]", u"2"}}),
              listValue(series, 2, 0, 1, u"s::"));
    EXPECT_EQ((ItemList{{u"size", u"3"}}), listValue(series, 0));
    // Style 1 keys an entry by its bare time.
    EXPECT_EQ(u"4000", listValue(series, 2, 1)[2].first);

    TimeSeries windowed(10, 1500);
    for (int64 ms : {1000, 2000, 3000, 3500}) {
        time.clock->nowUs = ms * 1000;
        windowed.record(ms);
    }
    ASSERT_EQ(3u, windowed.entries().size()) << "1000 is older than 3500 - 1500";
    // Entries run newest first, so back() is the oldest kept; 2000 sits exactly on the cutoff 3500
    // - 1500 and is kept.
    EXPECT_EQ(2000, windowed.entries().back().time);

    TimeSeries zeroCapacity(0);
    // A capacity of 0 is raised to 1.
    EXPECT_EQ(1u, zeroCapacity.capacity());
}

TEST(TimeSeries, MergeInterleavesNewestFirst)
{
    ScopedStatsTestClock time;
    TimeSeries own(4);
    TimeSeries other(4);
    for (int64 ms : {1, 3, 5}) {
        time.clock->nowUs = ms * 1000;
        own.record(ms);
    }
    for (int64 ms : {2, 3, 6}) {
        time.clock->nowUs = ms * 1000;
        other.record(-ms);
    }
    own.merge(other);
    std::vector<int64> values;
    for (const auto& entry : own.entries()) values.push_back(entry.value);
    // The merged times are 6, 5, 3 and 3. Capacity 4 cuts off the entries at 2 and 1.
    EXPECT_EQ((std::vector<int64>{-6, 5, -3, 3}), values) << "equal times: the other's entry first";

    TimeSeries empty(2);
    empty.merge(other);
    EXPECT_EQ(2u, empty.entries().size());
    // A merge into an empty series is limited by its own capacity of 2, keeping the newest entries
    // from the other series.
    EXPECT_EQ(-6, empty.entries().front().value);
}

TEST(StatsItems, MergedNames)
{
    const struct
    {
        const char16_t* own;
        const char16_t* other;
        const char16_t* expected;
    } cases[] = {
        {u"", u"b", u"b"}, {u"a", u"", u"a"}, {u"a", u"a", u"a"}, {u"a", u"b", u"aggregate"}, {u"", u"", u""}};
    for (const auto& entry : cases) {
        QvString name(entry.own);
        comm::stats::mergeRecordName(name, entry.other);
        EXPECT_EQ(entry.expected, qvtest::wide(name));
    }
}

} // namespace
