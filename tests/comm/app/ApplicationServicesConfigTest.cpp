/*
 * Checks the configuration tree that ApplicationServicesFactory::buildConfig builds into an
 * ApplicationServicesConfig holder. The checks render nodes to text through a WideTextBuffer, then
 * compare chosen lines and a golden file. They also check that session records share the transport
 * records, and that a holder without an owner key fails and is logged. Other checks cover the
 * collect output of single records and the wantsDedicatedScheduling rule. The fixture installs a
 * fixed thread clock for each test and restores the previous one afterwards, so time-derived
 * values in the dump stay stable.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "comm/app/service/ApplicationServicesFactory.h"
#include "comm/collect/WideTextBuffer.h"
#include "comm/time/PlatformTime.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WideText.h"

namespace {

using comm::app::service::ApplicationServicesConfig;
using comm::app::service::ApplicationServicesFactory;

// 2026-12-14 00:00:00 UTC, so that "daysToExpire" is fixed.
constexpr int64 kConfigTestNowSeconds = 1796083200;

// Reports the fixed instant in microseconds (seconds times 1000000), and resync returns the same
// value, so every read of the clock during a test agrees.
class FixedConfigTestClock final : public comm::time::ITimeProvider
{
public:
    int64 now() override { return kConfigTestNowSeconds * 1000000; }
    int64 resync() override { return now(); }
};

class ConfigSchemaTest : public ::testing::Test
{
protected:
    // exchangeThreadTimeProvider returns the provider it replaced; keeping it and swapping it back
    // in the destructor leaves later tests with the original clock.
    ConfigSchemaTest() { _previous = comm::time::exchangeThreadTimeProvider(std::make_shared<FixedConfigTestClock>()); }
    ~ConfigSchemaTest() override { comm::time::exchangeThreadTimeProvider(_previous); }

    // Collects the node under an empty root name into a wide buffer backed by a local store, then
    // converts the text to UTF-8 for string comparison.
    static std::string dump(const comm::collect::ICollectNode& node, const comm::collect::CollectOptions& options = {})
    {
        QvMemStore store;
        comm::collect::WideTextBuffer buffer(&store);
        node.collect(QvString(), options, buffer);
        return qvtest::utf8(buffer.text());
    }

    // Matches whole lines only. Example: the text "a = 1\nb = 2\n" becomes "\na = 1\nb = 2\n",
    // which contains "\na = 1\n", while "a = 10" would not match "a = 1". The added leading
    // newline lets the first line match.
    static bool hasLine(const std::string& text, const std::string& line)
    {
        return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
    }

private:
    std::shared_ptr<comm::time::ITimeProvider> _previous;
};

// The path comes from QV_TEST_SOURCE_DIR, or the working directory when the variable is unset. If
// the file cannot be read, the result is an empty string, so the golden comparison fails instead
// of throwing.
std::string readConfigGolden()
{
    const char* sourceDir = std::getenv("QV_TEST_SOURCE_DIR");
    const std::string root = sourceDir != nullptr ? sourceDir : ".";
    std::ifstream file(root + "/tests/comm/app/ApplicationServicesConfig.golden");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(ConfigSchemaTest, FreshTreeDumpsTheEndpointDefaults)
{
    ApplicationServicesConfig holder;
    // An owner key must be set before building; IncompleteHolderFailsAndIsLogged shows the build
    // failing without it.
    holder.ownerKey = 1;
    ASSERT_EQ(2000, ApplicationServicesFactory::buildConfig(holder).getCode());
    ASSERT_NE(nullptr, holder.tree());
    EXPECT_EQ(holder.tree(), holder.boundNode());

    // The listed lines pin the values most likely to drift, and the golden comparison below then
    // covers the rest of the dump.
    const std::string text = dump(*holder.tree());
    for (const char* line : {"scheduling/scheduler::maxWait = 100000", "scheduling/scheduler::boundIo = 1",
                             "transport/framing::frameType = wide", "transport/fragmentation::maxPacket = 266240",
                             "scheduling/scheduler::emptyWait = 4294967295000", "io/network::system = jinet",
                             "io/security::daysToExpire = -20788", "transport/flowControl::deprecated = 1"}) {
        EXPECT_TRUE(hasLine(text, line)) << line;
    }
    EXPECT_EQ(readConfigGolden(), text) << "the whole dump, kept in ApplicationServicesConfig.golden";
}

TEST_F(ConfigSchemaTest, SessionSharesTheTransportRecords)
{
    ApplicationServicesConfig holder;
    holder.ownerKey = 7;
    ASSERT_EQ(2000, ApplicationServicesFactory::buildConfig(holder).getCode());
    // The session node has no children of its own, yet the holder's session records point at the
    // same transport objects. The shared_ptr equality below checks that they are the same object.
    comm::config::IConfigNode* session = holder.tree()->find(u"session");
    ASSERT_NE(nullptr, session);
    EXPECT_FALSE(session->hasChildren());
    EXPECT_EQ(holder.transport.fragmentation, holder.session.transport.fragmentation);

    ASSERT_NE(nullptr, holder.sessionShaping);
    EXPECT_EQ(1, holder.sessionShaping->role);
    ASSERT_EQ(1u, holder.sessionShaping->directions.size());
    const auto& direction = holder.sessionShaping->directions.at(0);
    EXPECT_EQ(3u, direction.priority);
    EXPECT_EQ(1, direction.isStealthy);
    EXPECT_EQ(std::vector<int32>{50}, direction.bandwidths);

    // The shaping record lists nine items: endpoint details first, then one group per direction,
    // ending with the upstream flag.
    comm::collect::CollectItems items;
    holder.sessionShaping->collect(items, {});
    ASSERT_EQ(9u, items.size());
    EXPECT_EQ(u"ep", qvtest::wide(items[0].second));
    EXPECT_EQ(u"absent", qvtest::wide(items[1].second));
    EXPECT_EQ(u"upstream::isStealthy", qvtest::wide(items[8].first));
}

TEST_F(ConfigSchemaTest, IncompleteHolderFailsAndIsLogged)
{
    qvtest::LogCapture capture;
    ApplicationServicesConfig holder;
    // Without an owner key the build returns 2022, and the log message at the end of this test
    // spells that code out.
    EXPECT_EQ(2022, ApplicationServicesFactory::buildConfig(holder).getCode()) << "ownerKey was never set";
    EXPECT_EQ(nullptr, holder.tree());
    EXPECT_EQ(nullptr, holder.boundNode());
    // A use count of one means only the holder still references the scheduler record, so the
    // partly built tree was released on failure.
    EXPECT_EQ(1, holder.scheduling.scheduler.use_count()) << "the partial tree was destroyed";
    const auto records = capture.snapshot();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(3, records[0].level);
    EXPECT_EQ(u"ApplicationServicesFactory::", records[0].component);
    EXPECT_EQ(u"buildConfig: failed to build configuration tree [(2022) \"QvError::eVerifyFailed\"]",
              records[0].message);
}

TEST_F(ConfigSchemaTest, RecordDetails)
{
    // Maps each network system number to its dumped name; numbers outside the known set, whether
    // above or negative, both print "?".
    const struct
    {
        int32 system;
        const char16_t* name;
    } systems[] = {{0, u"default"}, {1, u"async"}, {2, u"unix"}, {3, u"jinet"}, {7, u"?"}, {-1, u"?"}};
    for (const auto& entry : systems) {
        comm::io::NetworkConfig network;
        network.system = entry.system;
        comm::collect::CollectItems items;
        network.collect(items, {});
        ASSERT_EQ(1u, items.size());
        EXPECT_EQ(entry.name, qvtest::wide(items[0].second)) << entry.system;
    }

    comm::io::SecurityConfig security;
    comm::collect::CollectItems securityItems;
    security.collect(securityItems, {});
    EXPECT_EQ(u"daysToExpire", qvtest::wide(securityItems[6].first));
    EXPECT_EQ(u"-20788", qvtest::wide(securityItems[6].second)) << "an expiry time of 0 is far in the past";

    comm::io::AddressConfig address;
    address.localIP = u"127.0.0.5";
    address.tcpExternal.names = {u"gw1.example", u"gw2.example"};
    address.tcpExternal.ips = {u"192.0.2.1"};
    address.tcpExternal.ports = {443, 8200};
    address.tcpExternal.addresses = {u"not dumped"};
    // The original's names are cleared after copying, so the copy still showing both names proves
    // the copy does not share the list with the original.
    const comm::io::AddressConfig copy = address;
    address.tcpExternal.names.clear();
    comm::collect::CollectItems addressItems;
    copy.collect(addressItems, {});
    ASSERT_EQ(17u, addressItems.size());
    EXPECT_EQ(u"local", qvtest::wide(addressItems[0].first));
    EXPECT_EQ(u"127.0.0.5", qvtest::wide(addressItems[0].second));
    EXPECT_EQ(u"localIP", qvtest::wide(addressItems[1].first));
    EXPECT_EQ(u"127.0.0.5", qvtest::wide(addressItems[1].second)) << "local and localIP show the same address";
    EXPECT_EQ(u"tcp::external::names", qvtest::wide(addressItems[5].first));
    EXPECT_EQ(u"gw1.example, gw2.example", qvtest::wide(addressItems[5].second)) << "copies are deep";
    EXPECT_EQ(u"443, 8200", qvtest::wide(addressItems[7].second));

    // namesProcessor is false for a default thread record and turns true once cpus is set; the
    // dump below joins the cpus with commas and no spaces.
    comm::schedule::ThreadConfig thread;
    EXPECT_FALSE(thread.namesProcessor());
    thread.cpus = {2, 3};
    EXPECT_TRUE(thread.namesProcessor());
    comm::collect::CollectItems threadItems;
    thread.collect(threadItems, {});
    EXPECT_EQ(u"2,3", qvtest::wide(threadItems[2].second));
}

TEST_F(ConfigSchemaTest, DedicatedSchedulingTest)
{
    ApplicationServicesConfig holder;
    holder.ownerKey = 1;
    ASSERT_EQ(2000, ApplicationServicesFactory::buildConfig(holder).getCode());
    // boundThread alone makes the holder want dedicated scheduling. Clearing it turns the answer
    // off, and setting a cpu turns it back on. With cpus {-1}, a nonzero dedicatedScheduling is
    // what keeps it true.
    EXPECT_TRUE(holder.wantsDedicatedScheduling()) << "boundThread is set by default";
    holder.scheduling.scheduler->boundThread = 0;
    EXPECT_FALSE(holder.wantsDedicatedScheduling());
    holder.scheduling.thread->cpus = {1};
    EXPECT_TRUE(holder.wantsDedicatedScheduling());
    holder.scheduling.thread->cpus = {-1};
    holder.dedicatedScheduling = 5;
    EXPECT_TRUE(holder.wantsDedicatedScheduling());
}

} // namespace
