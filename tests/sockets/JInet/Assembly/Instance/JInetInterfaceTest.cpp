/*
 * Tests JInetInterface's static entry points. Init and release are counted, and the last release
 * drops every instance. createInstance hands out descending negative session ids, also under
 * concurrent calls. install makes an instance for a non-negative id, while the other calls need an
 * existing one. Calls reach the instance's services or answer eNotFound, eNotImplemented or a
 * creator's own code, and out parameters are reset on failure. The file also covers cached spec
 * summary order and masking and the comma join in joinStrings.
 */
#include "sockets/JInet/Assembly/JInetInterface.h"

#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Interface/IJInetInstallableService.h"
#include "sockets/JInet/Interface/IJInetParam.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetInterfaceSettings.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Sniff/ICustomCdaRunner.h"
#include "sockets/JInet/Sniff/ITestUdpRunner.h"
#include "tests/sockets/JInet/Assembly/Instance/InstanceFakes.h"
#include "tests/support/WideText.h"

namespace sockets::jinet {
namespace {

using namespace instancetest;
using namespace servicefakes;

// Each test runs between one init and its release, so every test starts with an empty
// container whose generated ids start again at -1.
class JInetInterfaceTest : public ::testing::Test
{
protected:
    // ASSERT in SetUp stops the test before its body if init fails.
    void SetUp() override { ASSERT_EQ(QvError::eNoError, JInetInterface::init()); }
    // Every test's last release must succeed, which also drops any instance the test left behind.
    void TearDown() override { EXPECT_EQ(QvError::eNoError, JInetInterface::release()); }

    // Returns 0 when creation fails; the EXPECT has already recorded the failure.
    static int32 createInstance()
    {
        int32 sessionId = 0;
        EXPECT_EQ(QvError::eNoError, JInetInterface::createInstance(sessionId));
        return sessionId;
    }
};

TEST_F(JInetInterfaceTest, CreateInstanceGeneratesDescendingNegativeIds)
{
    // Ids count down from -1 in a new container.
    EXPECT_EQ(-1, createInstance());
    EXPECT_EQ(-2, createInstance());
    EXPECT_EQ(-3, createInstance());
}

TEST_F(JInetInterfaceTest, UnknownSessionIdsAnswerNotFoundAndCreateNoInstance)
{
    // A non-negative id that no call has used, so no instance exists under it.
    constexpr int32 kUnknown = 5;
    const auto service = std::make_shared<FakeService>(JInetServiceId::eHostService);
    std::shared_ptr<ICustomCdaRunner> cdaRunner;
    std::shared_ptr<ITestUdpRunner> udpRunner;
    std::shared_ptr<ISocketProvider> provider;
    // The vector starts with one element so the call clearing it can be seen.
    std::vector<JCachedSpecSummary> summaries(1);
    // Both flags start at 1 so the reset to 0 on failure is visible.
    uint8 started = 1;
    uint8 found = 1;
    QvResult stored;

    EXPECT_EQ(QvError::eNotFound, JInetInterface::installService(kUnknown, service));
    EXPECT_EQ(QvError::eNotFound, JInetInterface::createCustomCdaRunner(kUnknown, cdaRunner));
    EXPECT_EQ(QvError::eNotFound, JInetInterface::createTestUdpRunner(kUnknown, udpRunner));
    EXPECT_EQ(QvError::eNotFound, JInetInterface::createProbeSocketProvider(kUnknown, QvString(u"10.0.0.1"),
                                                                            QvString(), {443}, provider));
    EXPECT_EQ(nullptr, JInetInterface::getParameters(kUnknown));
    EXPECT_EQ(QvError::eNotFound, JInetInterface::getWpadState(kUnknown, started, found));
    EXPECT_EQ(0, started);
    EXPECT_EQ(0, found);
    EXPECT_EQ(QvError::eNotFound, JInetInterface::getCachedSpecSummary(kUnknown, false, summaries));
    EXPECT_TRUE(summaries.empty());
    JInetInterface::storeManualSpec(stored, kUnknown, ConnectionSpec());
    EXPECT_EQ(QvError::eNotFound, stored.getCode());
    // Destroying an unknown id has no effect that any later call shows.
    JInetInterface::destroyInstance(kUnknown);
    // A negative id is only ever generated: install does not make one up.
    EXPECT_EQ(QvError::eNotFound, JInetInterface::install(-4, service));
    EXPECT_EQ(QvError::eNotFound, JInetInterface::installService(-4, service));

    // None of the calls above made an instance under the id.
    EXPECT_EQ(QvError::eNotFound, JInetInterface::installService(kUnknown, service));
}

TEST_F(JInetInterfaceTest, InstallMakesAnInstanceForIdsFromZeroAndDestroyRemovesIt)
{
    const auto log = std::make_shared<EventLog>();
    EXPECT_EQ(QvError::eNoError,
              JInetInterface::install(0, std::make_shared<FakeService>(JInetServiceId::eHostService, "host", log)));
    // The same instance answers the next install.
    EXPECT_EQ(QvError::eExists,
              JInetInterface::installService(0, std::make_shared<FakeService>(JInetServiceId::eHostService)));
    EXPECT_TRUE(log->empty());

    // Destroying the instance releases its services at once, as the log shows right after the
    // call.
    JInetInterface::destroyInstance(0);
    EXPECT_EQ((EventLog{"host destroyed"}), *log);
    EXPECT_EQ(QvError::eNotFound,
              JInetInterface::installService(0, std::make_shared<FakeService>(JInetServiceId::eHostService)));
}

// Without their creators, the runner makers answer eNotImplemented and set the out pointer to
// null. The pointers start as fakes to make that visible.
TEST_F(JInetInterfaceTest, ObjectMakersNeedTheirServices)
{
    const int32 sessionId = createInstance();
    std::shared_ptr<ICustomCdaRunner> cdaRunner = std::make_shared<servicefakes::FakeCustomCdaRunner>();
    std::shared_ptr<ITestUdpRunner> udpRunner = std::make_shared<servicefakes::FakeTestUdpRunner>();
    std::shared_ptr<ISocketProvider> provider;
    EXPECT_EQ(QvError::eNotImplemented, JInetInterface::createCustomCdaRunner(sessionId, cdaRunner));
    EXPECT_EQ(nullptr, cdaRunner);
    EXPECT_EQ(QvError::eNotImplemented, JInetInterface::createTestUdpRunner(sessionId, udpRunner));
    EXPECT_EQ(nullptr, udpRunner);

    ASSERT_EQ(QvError::eNoError, JInetInterface::installService(
                                     sessionId, std::make_shared<FakeCdaRunnerCreator>(JInetServiceId::eCustomCdaRunnerCreator)));
    ASSERT_EQ(QvError::eNoError, JInetInterface::installService(sessionId, std::make_shared<FakeUdpRunnerCreator>()));
    EXPECT_EQ(QvError::eNoError, JInetInterface::createCustomCdaRunner(sessionId, cdaRunner));
    EXPECT_NE(nullptr, cdaRunner);
    EXPECT_EQ(QvError::eNoError, JInetInterface::createTestUdpRunner(sessionId, udpRunner));
    EXPECT_NE(nullptr, udpRunner);

    // Each socket-provider entry point reaches its own creator only.
    const auto probeCreator = std::make_shared<FakeSocketProviderCreator>(JInetServiceId::eProbeSocketProviderCreator);
    ASSERT_EQ(QvError::eNoError, JInetInterface::installService(sessionId, probeCreator));
    const std::vector<uint16> ports = {443, 80};
    // The probe creator's own eBadParameter is passed back unchanged, and the ports reach it in
    // order.
    EXPECT_EQ(QvError::eBadParameter, JInetInterface::createProbeSocketProvider(sessionId, QvString(u"10.0.0.1"),
                                                                                QvString(u"gw"), ports, provider));
    EXPECT_EQ(ports, probeCreator->requestedPorts);
    // The other socket provider entry points answer eNotImplemented because their creators are not
    // installed; the probe creator does not serve them.
    EXPECT_EQ(QvError::eNotImplemented,
              JInetInterface::createOrloSocketProvider(sessionId, QvString(), QvString(u"gw"), ports, provider));
    EXPECT_EQ(QvError::eNotImplemented,
              JInetInterface::createAltOrloSocketProvider(sessionId, QvString(), QvString(u"gw"), ports, provider));
    EXPECT_EQ(QvError::eNotImplemented,
              JInetInterface::createFfoSocketProvider(sessionId, QvString(), QvString(u"gw"), ports, provider));
}

TEST_F(JInetInterfaceTest, ParametersAndWpadStateComeFromTheConfiguration)
{
    const int32 sessionId = createInstance();
    uint8 started = 1;
    uint8 found = 1;
    // Without a configuration, no parameters are returned and the WPAD state is eNotFound.
    EXPECT_EQ(nullptr, JInetInterface::getParameters(sessionId));
    EXPECT_EQ(QvError::eNotFound, JInetInterface::getWpadState(sessionId, started, found));

    const auto config = std::make_shared<JInetConfig>();
    ASSERT_EQ(QvError::eNoError, JInetInterface::installService(sessionId, config));
    const std::shared_ptr<IJInetParam> parameters = JInetInterface::getParameters(sessionId);
    ASSERT_NE(nullptr, parameters);
    // The parameters object writes through to the installed configuration itself.
    EXPECT_EQ(QvError::eNoError, parameters->setParameter(IJInetParam::kDisablePacParsing, 1));
    EXPECT_EQ(1, config->getParameter(IJInetParam::kDisablePacParsing));

    started = 1;
    found = 1;
    // Flags are set to 1 again so the 0 values must come from the configuration.
    EXPECT_EQ(QvError::eNoError, JInetInterface::getWpadState(sessionId, started, found));
    EXPECT_EQ(0, started);
    EXPECT_EQ(0, found);
}

TEST_F(JInetInterfaceTest, CachedSpecSummaryListsTheStoredProtocolsInOrder)
{
    const int32 sessionId = createInstance();
    std::vector<JCachedSpecSummary> summaries(2);
    // With no spec store installed, the call still succeeds and clears the two-element vector.
    EXPECT_EQ(QvError::eNoError, JInetInterface::getCachedSpecSummary(sessionId, false, summaries));
    EXPECT_TRUE(summaries.empty());

    const auto store = std::make_shared<FakeSpecStore>();
    // Entries are put in protocol 3 first, then 1, so the listing order is visible.
    store->cached[3] = {0x21, 0, 8080};
    store->cached[1] = {0x02, 0x0100000A, 0};
    ASSERT_EQ(QvError::eNoError, JInetInterface::installService(sessionId, store));

    EXPECT_EQ(QvError::eNoError, JInetInterface::getCachedSpecSummary(sessionId, false, summaries));
    ASSERT_EQ(2u, summaries.size());
    // The summary lists entries by ascending protocol index, whatever order they were stored in.
    EXPECT_EQ(1, summaries[0].protocolIndex);
    EXPECT_EQ(0x02u, summaries[0].methodBits);
    EXPECT_EQ(0x0100000Au, summaries[0].proxyIpv4);
    EXPECT_EQ(0, summaries[0].proxyPort);
    EXPECT_EQ(3, summaries[1].protocolIndex);
    EXPECT_EQ(0x21u, summaries[1].methodBits);
    EXPECT_EQ(0u, summaries[1].proxyIpv4);
    EXPECT_EQ(8080, summaries[1].proxyPort);

    // Masked: non-zero values are XOR-ed, zero stays zero, the method is untouched.
    EXPECT_EQ(QvError::eNoError, JInetInterface::getCachedSpecSummary(sessionId, true, summaries));
    ASSERT_EQ(2u, summaries.size());
    // Each non-zero address or port is XOR-ed with its mask from JInetInterfaceSettings; a zero
    // field stays zero.
    EXPECT_EQ(0x0100000Au ^ JInetInterfaceSettings::kSpecSummaryAddressMask, summaries[0].proxyIpv4);
    EXPECT_EQ(0, summaries[0].proxyPort);
    EXPECT_EQ(0u, summaries[1].proxyIpv4);
    EXPECT_EQ(8080 ^ JInetInterfaceSettings::kSpecSummaryPortMask, summaries[1].proxyPort);
    EXPECT_EQ(0x21u, summaries[1].methodBits);
}

TEST_F(JInetInterfaceTest, StoreManualSpecGoesToTheSpecStore)
{
    const int32 sessionId = createInstance();
    ConnectionSpec spec;
    spec.protocol = 2;
    QvResult result;
    JInetInterface::storeManualSpec(result, sessionId, spec);
    // Without a spec store the code comes back through the result object as eNotImplemented.
    EXPECT_EQ(QvError::eNotImplemented, result.getCode());

    const auto store = std::make_shared<FakeSpecStore>();
    ASSERT_EQ(QvError::eNoError, JInetInterface::installService(sessionId, store));
    JInetInterface::storeManualSpec(result, sessionId, spec);
    EXPECT_EQ(QvError::eNoError, result.getCode());
    // The store receives one manual spec whose protocol is the one set above.
    EXPECT_EQ(std::vector<int32>{2}, store->manualSpecProtocols);
}

TEST_F(JInetInterfaceTest, ExplicitSpecInstallerNeedsASpec)
{
    std::shared_ptr<IJInetInstallableService> installer;
    // A null spec is refused with eNullPointer and the out pointer stays null.
    EXPECT_EQ(QvError::eNullPointer, JInetInterface::createOrloInstallerExplicitSpec(installer, nullptr, false));
    EXPECT_EQ(nullptr, installer);
}

TEST(JInetInterfaceLifetimeTest, ReleaseAtZeroDropsEveryInstanceAndUnmatchedReleaseChangesNothing)
{
    const auto log = std::make_shared<EventLog>();
    int32 sessionId = 0;
    // Before init, calls that need the container answer eNotInitialized, while installService
    // answers eNotFound.
    EXPECT_EQ(QvError::eNotInitialized, JInetInterface::createInstance(sessionId));
    EXPECT_EQ(QvError::eNotInitialized,
              JInetInterface::install(0, std::make_shared<FakeService>(JInetServiceId::eHostService)));
    EXPECT_EQ(QvError::eNotFound,
              JInetInterface::installService(0, std::make_shared<FakeService>(JInetServiceId::eHostService)));
    EXPECT_EQ(QvError::eNotInitialized, JInetInterface::release());

    ASSERT_EQ(QvError::eNoError, JInetInterface::init());
    // A second init succeeds and raises the count, so two releases are needed.
    ASSERT_EQ(QvError::eNoError, JInetInterface::init());
    ASSERT_EQ(QvError::eNoError,
              JInetInterface::install(7, std::make_shared<FakeService>(JInetServiceId::eHostService, "host", log)));
    // The first release leaves the instance alive, as the empty log shows.
    EXPECT_EQ(QvError::eNoError, JInetInterface::release());
    EXPECT_TRUE(log->empty());
    // The release that brings the count to zero destroys every instance.
    EXPECT_EQ(QvError::eNoError, JInetInterface::release());
    EXPECT_EQ((EventLog{"host destroyed"}), *log);
    // A release with no matching init answers eNotInitialized and changes nothing.
    EXPECT_EQ(QvError::eNotInitialized, JInetInterface::release());

    // A new start begins with a new, empty container.
    ASSERT_EQ(QvError::eNoError, JInetInterface::init());
    // After a new init, the id from before is gone and generated ids begin again at -1.
    EXPECT_EQ(QvError::eNotFound,
              JInetInterface::installService(7, std::make_shared<FakeService>(JInetServiceId::eHostService)));
    EXPECT_EQ(QvError::eNoError, JInetInterface::createInstance(sessionId));
    EXPECT_EQ(-1, sessionId);
    EXPECT_EQ(QvError::eNoError, JInetInterface::release());
}

TEST_F(JInetInterfaceTest, ConcurrentCreatesGetDistinctIds)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 50;
    std::vector<std::vector<int32>> idsPerThread(kThreads);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
        // Each thread appends only to its own vector, so the collecting itself needs no lock.
        threads.emplace_back([&ids = idsPerThread[thread]] {
            for (int created = 0; created < kPerThread; ++created) {
                int32 sessionId = 0;
                // Only successful creates are recorded, so any failure shows up as a smaller set.
                if (JInetInterface::createInstance(sessionId) == QvError::eNoError) {
                    ids.push_back(sessionId);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::set<int32> ids;
    for (const std::vector<int32>& threadIds : idsPerThread) {
        ids.insert(threadIds.begin(), threadIds.end());
    }
    // All 400 ids must be distinct.
    ASSERT_EQ(static_cast<size_t>(kThreads * kPerThread), ids.size());
    // The ids must also run from -400 to -1 with no gaps, which with 400 distinct values leaves no
    // room for a skipped or repeated id.
    EXPECT_EQ(-kThreads * kPerThread, *ids.begin());
    EXPECT_EQ(-1, *ids.rbegin());
}

TEST(JInetInterfaceJoinStringsTest, JoinsWithCommas)
{
    struct Case
    {
        std::vector<QvString> parts;
        std::u16string expected;
    };
    // Cases cover no parts giving an empty string, one part with no comma, and an empty middle
    // part still getting its own field.
    const std::vector<Case> cases = {
        {{}, u""},
        {{QvString(u"IE")}, u"IE"},
        {{QvString(u"IE"), QvString(), QvString(u"WPAD")}, u"IE,,WPAD"},
    };
    for (const Case& joinCase : cases) {
        // Output starts with text, so the test shows joinStrings replaces it rather than appending
        // to it.
        QvString joined(u"stale");
        JInetInterface::joinStrings(joined, joinCase.parts);
        EXPECT_EQ(joinCase.expected, qvtest::wide(joined));
    }
}

} // namespace
} // namespace sockets::jinet
