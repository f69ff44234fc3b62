/*
 * Checks the statistics tree that ApplicationServicesFactory::buildStats builds, which each test's
 * fixture prepares in SetUp. Dumps are split into lines and filtered by path prefix to check
 * several behaviours. Devices list only their counters at detail 0. The spany group walks device
 * nodes attached at run time, while ordinary groups do so only with a wider iterate option.
 * Further checks cover shared records appearing under two paths, the top-level and session layout,
 * the units and histogram bins in listings, and merge and reset on single records.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "comm/app/service/ApplicationServicesFactory.h"
#include "comm/collect/WideTextBuffer.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "tests/support/WideText.h"

namespace {

using comm::app::service::ApplicationServicesFactory;
using comm::app::service::ApplicationServicesStats;
using comm::collect::CollectOptions;

// Each pass copies the text up to the next newline. After the final newline, start equals the text
// size and the loop ends, so no empty trailing line is added.
std::vector<std::string> statsDumpLines(const comm::collect::ICollectNode& node, const CollectOptions& options)
{
    QvMemStore store;
    comm::collect::WideTextBuffer buffer(&store);
    node.collect(QvString(), options, buffer);
    std::vector<std::string> lines;
    std::string text = qvtest::utf8(buffer.text());
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> matching;
    for (const auto& line : lines) {
        // rfind with position 0 can only match at the start, so this is a starts-with test.
        if (line.rfind(prefix, 0) == 0) matching.push_back(line);
    }
    return matching;
}

CollectOptions statsDetail(int32 detail)
{
    CollectOptions options;
    options.detail = detail;
    return options;
}

class StatsSchemaTest : public ::testing::Test
{
protected:
    // ASSERT inside SetUp aborts the test before its body runs if the stats build does not return
    // 2000.
    void SetUp() override { ASSERT_EQ(2000, ApplicationServicesFactory::buildStats(holder).getCode()); }
    ApplicationServicesStats holder;
};

TEST_F(StatsSchemaTest, DevicesAtDetailZeroListOnlyTheirCounters)
{
    const auto lines = statsDumpLines(*holder.tree(), statsDetail(0));
    // At detail 0 each device group lists exactly its four counters in this order. Raising the
    // detail to 1 adds further tcp lines, which is what the check after the loop shows.
    for (const char* device : {"io/tcp/device::", "io/udp/device::", "io/ipc/device::"}) {
        EXPECT_EQ((std::vector<std::string>{std::string(device) + "reads = 0", std::string(device) + "bytesRead = 0",
                                            std::string(device) + "writes = 0", std::string(device) + "bytesWritten = 0"}),
                  linesStartingWith(lines, device));
    }
    EXPECT_LT(4u, linesStartingWith(statsDumpLines(*holder.tree(), statsDetail(1)), "io/tcp/device::").size());
}

TEST_F(StatsSchemaTest, SpanyWalksItsAttachedDevicesAndOrdinaryGroupsDoNot)
{
    ASSERT_NE(nullptr, holder.spany());
    EXPECT_TRUE(holder.spany()->iterate());
    EXPECT_EQ(holder.spany(), holder.tree()->find(u"spany"));
    // Device nodes are named by the number given, including negative ones, so these appear as
    // "spany/12" and "io/jinet/-3".
    auto spanyDevice = comm::io::device::attachDeviceStats(*holder.spany(), 12);
    auto jinetDevice = comm::io::device::attachDeviceStats(*holder.io.jinet, -3);
    ASSERT_NE(nullptr, spanyDevice);
    ASSERT_NE(nullptr, jinetDevice);
    spanyDevice->reads = 4;
    jinetDevice->reads = 9;

    const auto lines = statsDumpLines(*holder.tree(), statsDetail(0));
    // spany iterates by default, so its attached device's four counters appear at detail 0. The
    // jinet device only shows once iterate is set to 2.
    EXPECT_EQ(4u, linesStartingWith(lines, "spany/12::").size());
    EXPECT_EQ("spany/12::reads = 4", linesStartingWith(lines, "spany/12::").front());
    EXPECT_TRUE(linesStartingWith(lines, "io/jinet/").empty());
    CollectOptions both = statsDetail(0);
    both.iterate = 2;
    EXPECT_EQ("io/jinet/-3::reads = 9", linesStartingWith(statsDumpLines(*holder.tree(), both), "io/jinet/").front());

    // Attaching another node under the same number replaces the first one. Afterwards only the
    // test's own pointer keeps the old node alive, and the tree's "spany/12" now holds the
    // replacement.
    auto replacement = comm::io::device::attachDeviceStats(*holder.spany(), 12);
    EXPECT_EQ(1, spanyDevice.use_count()) << "a device of the same number replaces the old node";
    EXPECT_EQ(replacement.get(), holder.tree()->find(u"spany/12")->value());
}

TEST_F(StatsSchemaTest, SharedRecordsAndSessionLayout)
{
    // The ssl classifier and crypto entries list the same record, so one assignment shows up once
    // under each path.
    holder.io.crypto->connections = 5;
    const auto lines = statsDumpLines(*holder.tree(), statsDetail(1));
    EXPECT_EQ(1u, std::count(lines.begin(), lines.end(), "io/classifier/ssl::connections = 5"));
    EXPECT_EQ(1u, std::count(lines.begin(), lines.end(), "io/crypto::connections = 5"));

    comm::stats::IStatsNode* session = holder.tree()->find(u"session");
    ASSERT_NE(nullptr, session);
    ASSERT_EQ(1u, session->children().size());
    EXPECT_EQ(u"scheduler", qvtest::wide(session->children()[0]->name()));
    EXPECT_EQ(holder.transport.framing, holder.session.transport.framing);

    std::vector<std::u16string> topLevel;
    for (const auto& child : holder.tree()->children()) topLevel.push_back(qvtest::wide(child->name()));
    // Top-level children are kept in insertion order, which this vector fixes.
    EXPECT_EQ((std::vector<std::u16string>{u"io", u"scheduling", u"spany", u"transport", u"session"}), topLevel);
    EXPECT_NE(nullptr, holder.tree()->find(u"scheduling/io/pull"));
    EXPECT_NE(nullptr, holder.tree()->find(u"scheduling/timed/recording"));
}

TEST_F(StatsSchemaTest, RecordListings)
{
    // Time values are listed divided by 1000. Example: totalTime 1000 lists as 1 and sleepTime
    // 4000 as 4. One run of 15000 gives sum 15 and lands in the [10-20] bin.
    holder.scheduling.scheduler->thread = u"worker";
    holder.scheduling.scheduler->totalTime = 1000;
    holder.scheduling.scheduler->sleepTime = 4000;
    holder.scheduling.scheduler->runs.add(15000);
    const auto lines = statsDumpLines(*holder.tree(), statsDetail(1));
    for (const char* line : {"scheduling/scheduler::thread = worker", "scheduling/scheduler::totalTime = 1",
                             "scheduling/scheduler::busyTime = 0", "scheduling/scheduler::sleepTime = 4",
                             "scheduling/scheduler::runs::sum = 15",
                             "scheduling/scheduler::runs::bins[10-20]::count = 1",
                             "scheduling/scheduler::longRuns::capacity = 50",
                             "transport/shaping::connects = 0", "transport/framing::pushes::count = 0",
                             "io/http::persistent::timeouts = 0", "scheduling/io/pull::priorities::bins[3-4]::count = 0",
                             "transport/channelAdaptor::deserializeTime::max = 0"}) {
        EXPECT_EQ(1u, std::count(lines.begin(), lines.end(), line)) << line;
    }
    // The shaping record lists only its own fields, not the push histogram that the framing record
    // carries.
    EXPECT_TRUE(linesStartingWith(lines, "transport/shaping::pushes").empty()) << "shaping lists only its own";
}

TEST(StatsRecords, MergeAndReset)
{
    // On merge, differing thread names collapse to "aggregate", while counters and run histograms
    // are added into the left record.
    comm::schedule::SchedulerStats left;
    comm::schedule::SchedulerStats right;
    left.thread = u"a";
    right.thread = u"b";
    right.tasksScheduled = 3;
    right.runs.add(5000);
    left.merge(right);
    EXPECT_EQ(u"aggregate", qvtest::wide(left.thread));
    EXPECT_EQ(3u, left.tasksScheduled);
    EXPECT_EQ(1, left.runs.overall().count());

    comm::transport::stack::FramingStats framing;
    framing.framesRead = 2;
    framing.pushes.add(1);
    framing.drops = 1;
    // reset zeros plain counters and histogram counts alike.
    framing.reset();
    EXPECT_EQ(0u, framing.framesRead);
    EXPECT_EQ(0, framing.pushes.count());
    EXPECT_EQ(0u, framing.drops);

    comm::io::crypto::CryptoStats crypto;
    crypto.tlsv1_2 = 4;
    comm::io::crypto::CryptoStats total;
    // Each merge adds the other record's counts, so merging 4 twice gives 8.
    total.merge(crypto);
    total.merge(crypto);
    EXPECT_EQ(8u, total.tlsv1_2);
}

} // namespace
