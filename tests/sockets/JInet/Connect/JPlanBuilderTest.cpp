#include "sockets/JInet/Connect/JPlanBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Connect/ISslConnectorFactory.h"
#include "sockets/JInet/Connect/JDirectConnectorStage.h"
#include "sockets/JInet/Connect/JSocketConnectManager.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Protocol/JInetProtocolOrlo.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet {
namespace {

using jscheduler::test::ipv4Of;

// Every submitted stage as "<prefix><label>", with ":<port>" for a TCP connect.
class PlanRecordingSubmitter final : public IStageSubmitter
{
public:
    // Holds the journal by reference, so the journal must outlive the submitter; both submitters
    // of a test write into the fixture's one journal, in submit order.
    PlanRecordingSubmitter(std::vector<std::string>& journal, std::string prefix)
        : _journal(journal), _prefix(std::move(prefix))
    {
    }
    // The stage itself is dropped after its entry is written, so nothing here is ever run; only
    // the description and, for a direct connect, its target port are kept.
    void submit(std::shared_ptr<jscheduler::IStage> stage, const QvChar* description) override
    {
        std::string entry = _prefix + qvtest::utf8(description);
        // Only JDirectConnectorStage gets the port suffix, so a proxy connect reads "TCP
        // connect:3128" while the stage after it reads just "SSL".
        if (const auto connect = std::dynamic_pointer_cast<JDirectConnectorStage>(stage)) {
            entry += ":" + std::to_string(connect->getTargetPort());
        }
        _journal.push_back(entry);
    }

private:
    std::vector<std::string>& _journal;
    std::string _prefix;
};

// A stage of a given TLS factory; it is never run here.
class PlannedTlsStage final : public JConnectorStageBase
{
public:
    // Declares the eTls kind; onSocketReady would complete at once, but no test here runs it.
    PlannedTlsStage() : JConnectorStageBase(JStageKind::eTls) {}

protected:
    void onSocketReady() override { reportComplete(); }
};

// A TLS connector factory that records what it was asked for.
class PlanRecordingTlsFactory final : public ISslConnectorFactory
{
public:
    explicit PlanRecordingTlsFactory(int32 serviceId) : _serviceId(serviceId) {}
    int32 getServiceId() const override { return _serviceId; }
    // Copies the server ID bytes into its own vector, so later changes to the caller's block leave
    // the record as it was; every call succeeds and returns a new PlannedTlsStage.
    QvResult createConnector(const QvMemBlock& serverId, const QvString& hostName,
                             std::shared_ptr<JConnectorStageBase>& stage) override
    {
        serverIds.emplace_back(serverId.getData(), serverId.getData() + serverId.getSize());
        hostNames.push_back(qvtest::utf8(hostName));
        stage = std::make_shared<PlannedTlsStage>();
        return QvResult(QvError::eNoError);
    }

    // One entry per createConnector call, in call order; tests compare sizes to count how often
    // each factory was chosen.
    std::vector<std::vector<uint8>> serverIds;
    std::vector<std::string> hostNames;

private:
    int32 _serviceId;
};

// One table row: the spec method, the context's ssl and ping flags, whether a ping submitter is
// set, then the expected result code, journal and manager kind mask.
struct PlanCase
{
    const char* name;
    uint32 method;
    bool ssl;
    bool ping;
    bool pingSubmitter;
    int32 expectedCode;
    std::vector<std::string> expectedStages;
    // An OR of kind bits, so three ping stages still add only one bit, as the ping rows show.
    uint32 expectedKinds;
};

class PlanBuilderFixture : public ::testing::Test
{
protected:
    // The TLS factory is installed on this config, so a test that replaces config before compile()
    // gets a config without it.
    PlanBuilderFixture()
    {
        config->setSslConnectorFactory(tlsFactory);
        context.target = std::make_shared<JAddress>(nullptr, QvString(u"gw.test"), ipv4Of(127, 0, 0, 2),
                                                    jscheduler::Ipv6Address{});
        context.spec = std::make_shared<JConnectionSpec>();
        context.spec->targetPort = 443;
        context.spec->proxy.type = eProxyHttp;
        context.spec->proxy.ipv4 = ipv4Of(127, 0, 0, 3);
        context.spec->proxy.port = 3128;
        context.submitter = std::make_shared<PlanRecordingSubmitter>(journal, "");
    }

    // preferFake is passed to the protocol, which picks the fake TLS factory only when config has
    // one installed.
    QvResult compile(bool preferFake = false)
    {
        JInetProtocolOrlo protocol(preferFake);
        // The builder is built on every call from the current config and context, so a test body
        // may change either one after the fixture has run; the manager and journal carry over
        // between calls.
        JPlanBuilder builder(config, context);
        builder.setConnectManager(manager);
        return protocol.compile(builder);
    }

    std::shared_ptr<JInetConfig> config = std::make_shared<JInetConfig>();
    std::shared_ptr<PlanRecordingTlsFactory> tlsFactory =
        std::make_shared<PlanRecordingTlsFactory>(JInetServiceId::eSslConnectorFactory);
    std::shared_ptr<JSocketConnectManager> manager = std::make_shared<JSocketConnectManager>();
    JPlanContext context;
    std::vector<std::string> journal;
};

class JPlanBuilderPlans : public PlanBuilderFixture, public ::testing::WithParamInterface<PlanCase>
{
};

TEST_P(JPlanBuilderPlans, StagesOfTheSpecsMethod)
{
    const PlanCase& plan = GetParam();
    context.spec->method = plan.method;
    context.ssl = plan.ssl;
    context.ping = plan.ping;
    // The ping stages go to this submitter, so they land in the same journal with the "ping:"
    // prefix; without it they appear unprefixed, as the PingsWithoutPingSubmitter row shows.
    if (plan.pingSubmitter) context.pingSubmitter = std::make_shared<PlanRecordingSubmitter>(journal, "ping:");
    qvtest::LogCapture capture;

    const QvResult compiled = compile();

    EXPECT_EQ(plan.expectedCode, compiled.getCode());
    // Only a failing compile is checked for the message text; the rows with method 16 or 0 expect
    // an empty journal and a zero mask.
    if (compiled.failed()) {
        EXPECT_NE(std::string::npos, qvtest::message(compiled).find("no connection to host"));
    }
    EXPECT_EQ(plan.expectedStages, journal);
    EXPECT_EQ(plan.expectedKinds, manager->getKinds());
}

// The entry for each ping stage when the ping submitter is set; three pings give three equal
// entries after the main stages.
const std::string kPing = "ping:ORLO PING";

// The lambda names each test after its row. With method 1 no SSL stage is planned even when ssl is
// true. The proxy and SOCKS rows connect to the proxy's port 3128 instead of 443, and the
// transparent row connects to port 80.
INSTANTIATE_TEST_SUITE_P(
    ProtocolOrlo, JPlanBuilderPlans,
    ::testing::Values(
        PlanCase{"DirectNeverGetsSsl", 1, true, false, false, 2000, {"TCP connect:443"}, 1},
        PlanCase{"SslMethodWithSsl", 32, true, false, false, 2000, {"TCP connect:443", "SSL"}, 1 | 16},
        PlanCase{"SslMethodWithoutSsl", 32, false, false, false, 2000, {"TCP connect:443"}, 1},
        PlanCase{"PingsThroughThePingSubmitter",
                 32, true, true, true, 2000,
                 {"TCP connect:443", "SSL", kPing, kPing, kPing}, 1 | 16 | 0x10000},
        PlanCase{"PingsWithoutPingSubmitter",
                 1, false, true, false, 2000,
                 {"TCP connect:443", "ORLO PING", "ORLO PING", "ORLO PING"}, 1 | 0x10000},
        PlanCase{"HttpProxyConnectsToTheProxy", 2, true, false, false, 2000, {"TCP connect:3128", "HTTP proxy", "SSL"},
                 1 | 2 | 16},
        PlanCase{"SocksConnectsToTheProxy", 4, true, false, false, 2000, {"TCP connect:3128", "SOCKS", "SSL"},
                 1 | 4 | 16},
        PlanCase{"TransparentGoesToPort80", 8, false, false, false, 2000, {"TCP connect:80", "TRANSPARENT"}, 1 | 2},
        PlanCase{"UdpMethodIsNoPlan", 16, true, true, false, 4002, {}, 0},
        PlanCase{"NoMethodIsNoPlan", 0, true, true, false, 4002, {}, 0}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

// Sets method 32 with ssl, the combination whose plan asks the TLS factory once on each compile,
// as the SslMethodWithSsl row shows.
class JPlanBuilderTest : public PlanBuilderFixture
{
protected:
    void SetUp() override
    {
        context.spec->method = 32;
        context.ssl = true;
    }
};

// The empty block is never filled in: each compile hands the factory its own 16-byte value and
// logs the missing ID, while context.serverId stays at size 0.
TEST_F(JPlanBuilderTest, EmptyServerIdGetsAFreshGuidAtEveryPlan)
{
    context.serverId = std::make_shared<QvMemBlock>();
    qvtest::LogCapture capture;

    ASSERT_TRUE(compile().succeeded());
    ASSERT_TRUE(compile().succeeded());

    ASSERT_EQ(2u, tlsFactory->serverIds.size());
    EXPECT_EQ(16u, tlsFactory->serverIds[0].size());
    EXPECT_EQ(16u, tlsFactory->serverIds[1].size());
    // Two compiles must give different IDs, so the value is made per plan and is not stored for
    // reuse.
    EXPECT_NE(tlsFactory->serverIds[0], tlsFactory->serverIds[1]);
    EXPECT_EQ(0u, context.serverId->getSize());
    EXPECT_EQ(2u, capture.count(0, u"JInet: Server ID not specified for SSL"));
    EXPECT_EQ((std::vector<std::string>{"gw.test", "gw.test"}), tlsFactory->hostNames);
}

TEST_F(JPlanBuilderTest, GivenServerIdIsHandedOn)
{
    const uint8 identity[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    context.serverId = std::make_shared<QvMemBlock>(identity, sizeof identity);

    ASSERT_TRUE(compile().succeeded());

    ASSERT_EQ(1u, tlsFactory->serverIds.size());
    EXPECT_EQ(std::vector<uint8>(identity, identity + 16), tlsFactory->serverIds[0]);
}

// Replacing config drops the fixture's TLS factory; the plan keeps only the TCP connect and logs
// once at level 2, and the compile still succeeds.
TEST_F(JPlanBuilderTest, WithoutTlsFactoryThePlanHasNoTlsStage)
{
    config = std::make_shared<JInetConfig>();
    qvtest::LogCapture capture;

    ASSERT_TRUE(compile().succeeded());

    EXPECT_EQ(std::vector<std::string>{"TCP connect:443"}, journal);
    EXPECT_EQ(1u, capture.count(2, u"JInet: No SSL service installed!"));
}

// Three compiles run on one fixture. With preferFake and no fake installed, the real factory is
// used. With a fake installed, only the fake is used. Without preferFake, the real factory is used
// again, even though the fake is still installed.
TEST_F(JPlanBuilderTest, PreferFakeChoosesTheFakeOnlyWhenItIsInstalled)
{
    qvtest::LogCapture capture;
    ASSERT_TRUE(compile(true).succeeded());
    EXPECT_EQ(1u, tlsFactory->serverIds.size());
    EXPECT_EQ(1u, capture.count(0, u"JInet: Use SSL connector"));

    auto fake = std::make_shared<PlanRecordingTlsFactory>(JInetServiceId::eFakeSslConnectorFactory);
    config->setFakeSslConnectorFactory(fake);
    ASSERT_TRUE(compile(true).succeeded());
    EXPECT_EQ(1u, fake->serverIds.size());
    EXPECT_EQ(1u, tlsFactory->serverIds.size());
    EXPECT_EQ(1u, capture.count(0, u"JInet: Use Fake SSL connector"));

    ASSERT_TRUE(compile(false).succeeded());
    EXPECT_EQ(2u, tlsFactory->serverIds.size());
}

} // namespace
} // namespace sockets::jinet
