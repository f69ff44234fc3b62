/*
 * Tests the socket providers: JOrloSocketProvider, which connects to a list of gateway addresses
 * using records from a spec provider, the simple FFO and probe providers, and the creators that
 * build them from text lists of IPv4 addresses and host names. Blocking connects go through a
 * creator and a JSpecProviderBroker, whose installed creator 100 supplies the record provider.
 * Asynchronous connects use a ScriptedSpecProvider with a ClockedScheduler and report to a
 * ConnectOutcomeRecorder. The tests cover the last good index, the next-target retry, index
 * checks, cancellation from another thread, what a destroyed provider tells its spec provider, and
 * the codes and log lines of creator validation.
 */
#include "sockets/JInet/Assembly/JSocketProviderCreators.h"
#include "sockets/JInet/Connect/JOrloSocketProvider.h"
#include "sockets/JInet/Connect/JSimpleSocketProvider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Assembly/JConnSpecProviderCreators.h"
#include "sockets/JInet/Connect/ISocketConnector.h"
#include "sockets/JInet/Connect/JAddressResolver.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Sniff/JConnectionSpecStore.h"
#include "sockets/JInet/Sniff/JSpecProviderBroker.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JScheduler/JSocket.h"
#include "tests/sockets/JInet/Sniff/SniffTestSupport.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/CoordinatorHarness.h"
#include "tests/support/sockets/InjectedNameLookup.h"
#include "tests/support/sockets/ScriptedSpecProvider.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet {
namespace socket_provider_test {
namespace {

using qvtest::GatewayReply;
using jscheduler::test::ipv4Of;

// The limit given to every connect. No test here advances the clock that far.
constexpr uint32 kLimitMs = 30000;

using test::calls;

// TLS to the port, with byDnsName set.
std::shared_ptr<JConnectionSpec> gatewaySpec(uint16 port)
{
    auto spec = std::make_shared<JConnectionSpec>();
    spec->method = ConnectionSpec::kMethodSsl;
    spec->targetPort = port;
    spec->byDnsName = true;
    return spec;
}

class JSocketProviderTest : public ::testing::Test
{
protected:
    // The blocking connect of a gateway provider that creator 108 makes over the
    // broker for the host names on the port; the provider is gone on return.
    static std::shared_ptr<jscheduler::JSocket> connectThroughGatewayCreator(JInetConfig& config,
                                                                            JSpecProviderBroker& broker,
                                                                            const char16_t* hostNames, uint16 port,
                                                                            int32& index)
    {
        // The creator takes the raw config and broker pointers; both outlive this call.
        JOrloSocketProviderCreator creator;
        creator.setConfig(&config);
        creator.setSpecProviderBroker(&broker);
        std::shared_ptr<ISocketProvider> made;
        // No IPv4 text, only the comma-separated host names and a single port.
        EXPECT_EQ(QvError::eNoError, creator.createSocketProvider(QvString(), QvString(hostNames), {port}, made));
        const auto provider = std::dynamic_pointer_cast<IFailOverSocketProvider>(made);
        // Without the failover interface there is nothing to connect. Returning nullptr makes the
        // caller's ASSERT_NE stop the test.
        if (provider == nullptr) {
            ADD_FAILURE() << "creator 108 made no gateway provider";
            return nullptr;
        }
        std::shared_ptr<jscheduler::JSocket> socket;
        // A null cancel flag means only success, failure or the limit can end this blocking call.
        // index receives the address that connected.
        EXPECT_EQ(QvError::eNoError, provider->connect(kLimitMs, false, false, socket, -1, index, nullptr));
        return socket;
    }

    // specProviderShared is passed through. The destruction test shows it decides whether the spec
    // provider is stopped.
    std::shared_ptr<JOrloSocketProvider> makeGatewayProvider(uint32 addressCount, bool specProviderShared = false)
    {
        auto provider = std::make_shared<JOrloSocketProvider>(test::gatewayAddresses(addressCount));
        provider->setConfig(config);
        provider->setSpecProvider(specProvider, specProviderShared);
        return provider;
    }

    qvtest::LogCapture log;
    test::ClockedScheduler loop;
    std::shared_ptr<JInetConfig> config = test::coordinatorConfig();
    std::shared_ptr<test::ScriptedSpecProvider> specProvider = std::make_shared<test::ScriptedSpecProvider>();
    std::shared_ptr<test::ConnectOutcomeRecorder> recorder = std::make_shared<test::ConnectOutcomeRecorder>();
};

TEST_F(JSocketProviderTest, BlockingConnectThroughTheGatewayCreatorGivesAPingedSocketWithItsRecord)
{
    // Three accepting gateways share one port.
    auto gateways = test::startGatewaysOnOnePort({GatewayReply::eAccept, GatewayReply::eAccept, GatewayReply::eAccept});
    const uint16 port = gateways.front()->port();
    jscheduler::test::InjectedNameLookup lookup;
    // gwN.test resolves to 127.0.0.(N + 1): gw1 to .2, gw2 to .3, gw3 to .4.
    for (uint8 number = 1; number <= 3; ++number) {
        lookup.addName("gw" + std::to_string(number) + ".test", {ipv4Of(127, 0, 0, number + 1)}, {});
    }
    // The config's resolver is what turns the host names into addresses through the injected
    // lookup.
    config->setAddressResolver(std::make_shared<JAddressResolver>());
    // Every gateway provider of the instance answers with this record.
    auto spec = gatewaySpec(port);
    spec->history = JDetectorsHistory(JDetectorsHistory::kIE, JDetectorsHistory::kFirefox);
    spec->source = eSpecSourceCda;
    spec->proxy.ipv4 = ipv4Of(10, 1, 2, 3);
    spec->proxy.port = 3128;
    JSpecProviderBroker broker;
    broker.setConfig(config);
    // Creator 100 is the one the gateway creator's provider gets its records from.
    ASSERT_EQ(QvError::eNoError,
              broker.installCreator(100, std::make_shared<JConnSpecProviderOrloExplicitCreator>(spec, false)));
    int32 index = -1;
    std::shared_ptr<jscheduler::JSocket> socket =
        connectThroughGatewayCreator(*config, broker, u"gw1.test,gw2.test,gw3.test", port, index);
    ASSERT_NE(nullptr, socket);
    // Index 0: the first address, gw1.test, connected.
    EXPECT_EQ(0, index);
    EXPECT_GT(gateways.front()->connections().at(0).pingsReceived, 0);
    // The socket's connection info is built from the record: its method, both history values, its
    // source, and its proxy address and port.
    jscheduler::JSocketConnectionInfo expected;
    expected.method = ConnectionSpec::kMethodSsl;
    expected.proxySource = JDetectorsHistory::kIE;
    expected.proxySourceHistory = JDetectorsHistory::kFirefox;
    expected.detector = eSpecSourceCda;
    expected.proxyIpv4 = ipv4Of(10, 1, 2, 3);
    expected.proxyPort = 3128;
    EXPECT_EQ(expected, socket->getConnectionInfo());
}

// The instance's own way: creator 100 makes the detecting record provider, which finds
// the direct method to the gateways before the gateway provider connects over it.
TEST_F(JSocketProviderTest, BlockingConnectOverTheDetectingProviderUsesTheDetectedRecord)
{
    // Detection on a port other than 443 tries the plain methods: gateways without TLS.
    qvtest::GatewayPeerOptions options;
    options.address = "127.0.0.2";
    qvtest::GatewayPeer gw1(options);
    const uint16 port = gw1.port();
    options.port = port;
    options.address = "127.0.0.3";
    qvtest::GatewayPeer gw2(options);
    jscheduler::test::InjectedNameLookup lookup;
    for (uint8 number = 1; number <= 2; ++number) {
        lookup.addName("gw" + std::to_string(number) + ".test", {ipv4Of(127, 0, 0, number + 1)}, {});
    }
    // The sniffers read only the fixture's empty settings: no proxy is found.
    sniff_test::FixtureSources sources;
    sources.config->setAddressResolver(std::make_shared<JAddressResolver>());
    auto store = std::make_shared<JConnectionSpecStore>();
    store->setConfig(sources.config.get());
    JSpecProviderBroker broker;
    broker.setConfig(sources.config);
    broker.setSpecStore(store);
    // The detecting provider runs detection first. The socket provider connects only with the
    // record it publishes.
    ASSERT_EQ(QvError::eNoError, broker.installCreator(100, std::make_shared<JConnSpecProviderOrloCreator>(false)));
    int32 index = -1;
    std::shared_ptr<jscheduler::JSocket> socket =
        connectThroughGatewayCreator(*sources.config, broker, u"gw1.test,gw2.test", port, index);
    ASSERT_NE(nullptr, socket);
    EXPECT_EQ(0, index);
    EXPECT_GT(gw1.connections().back().pingsReceived, 0);
    // Detection publishes its record exactly once.
    EXPECT_EQ(1u, log.countStartingWith(0, u"Publish spec to "));
    const jscheduler::JSocketConnectionInfo info = socket->getConnectionInfo();
    // Only the direct bit is tested, so other bits in the method do not matter.
    EXPECT_EQ(ConnectionSpec::kMethodDirect, info.method & ConnectionSpec::kMethodDirect);
    EXPECT_EQ(eSpecSourceCda, info.detector);
    // The broker is shut down before it and the detecting provider it holds are destroyed.
    broker.shutdown();
}

TEST_F(JSocketProviderTest, BlockingConnectCancelledByAnotherThreadAnswers2028)
{
    // The record provider never answers: only the flag ends the wait.
    auto provider = makeGatewayProvider(2);
    std::atomic<bool> cancelFlag{false};
    // The flag may be set before or during the wait; either way, the blocking connect must end
    // with eUserCanceled.
    std::thread canceller([&] { cancelFlag = true; });
    std::shared_ptr<jscheduler::JSocket> socket;
    int32 index = -1;

    EXPECT_EQ(QvError::eUserCanceled, provider->connect(kLimitMs, false, false, socket, -1, index, &cancelFlag));
    canceller.join();
    EXPECT_EQ(nullptr, socket);
    EXPECT_EQ(1u, log.count(0, u"Connection cancelled, current result is 2020"));
    // The unanswered acquire is cancelled when the connect gives up.
    EXPECT_EQ(calls({"acquire", "cancel"}), specProvider->calls);
}

TEST_F(JSocketProviderTest, LastGoodIndexIsTriedAloneAndAFailureOfTheWholeListAsksForDetection)
{
    // The first two gateways reject and the third accepts, so only address 2 can connect.
    auto gateways = test::startGatewaysOnOnePort({GatewayReply::eReject, GatewayReply::eReject, GatewayReply::eAccept});
    auto provider = makeGatewayProvider(3);
    std::shared_ptr<ISocketConnector> canceller;

    // The whole list: gw3 starts at 5 s and connects.
    specProvider->answers.push_back(gatewaySpec(gateways.front()->port()));
    // -1 requests the whole list. Per the comment above, gw3 starts at 5 s, hence the advance.
    ASSERT_EQ(QvError::eNoError,
              provider->connectToServer(loop.scheduler, kLimitMs, false, false, recorder, canceller, -1));
    loop.advance(5000);
    ASSERT_TRUE(loop.turnUntil([&] { return !recorder->calls.empty(); }));
    EXPECT_EQ(calls({"connected:2"}), recorder->calls);
    // The index that connected becomes the last good index.
    EXPECT_EQ(2, provider->getLastGoodIndex());

    // Without an index: address 2 alone, at once.
    recorder->calls.clear();
    // No clock advance is needed this time: the last good address is tried first and alone.
    specProvider->answers.push_back(gatewaySpec(gateways.front()->port()));
    ASSERT_EQ(QvError::eNoError,
              provider->connectToServer(loop.scheduler, kLimitMs, false, false, recorder, canceller, -1));
    ASSERT_TRUE(loop.turnUntil([&] { return !recorder->calls.empty(); }));
    EXPECT_EQ(calls({"connected:2"}), recorder->calls);
    // The first gateway saw no new connection, so the earlier addresses were skipped.
    EXPECT_EQ(1u, gateways[0]->connections().size());

    // A failure of the last good address forgets it; a failure of the whole list asks
    // the record provider for new detection.
    auto noPlan = gatewaySpec(gateways.front()->port());
    noPlan->method = ConnectionSpec::kMethodTransparentHttpProxy | ConnectionSpec::kMethodSsl;
    // Round one starts from last index 2 and forgets it after failing. Round two starts from -1,
    // so the whole list fails and the provider reports the record as failed.
    for (const int32 expectedLastIndex : {2, -1}) {
        recorder->calls.clear();
        log.clear();
        specProvider->answers.push_back(noPlan);
        ASSERT_EQ(QvError::eNoError,
                  provider->connectToServer(loop.scheduler, kLimitMs, false, false, recorder, canceller, -1));
        loop.advance(5000);
        EXPECT_EQ(calls({"failed:4002"}), recorder->calls);
        const std::u16string lastIndex = expectedLastIndex < 0 ? u"-1" : u"2";
        EXPECT_EQ(1u, log.count(0, u"ORLO connect: last index=" + lastIndex));
        EXPECT_EQ(expectedLastIndex < 0 ? 1u : 0u, log.count(0, u"ORLO connect: report spec failure"));
        EXPECT_EQ(-1, provider->getLastGoodIndex());
    }
    // Across both rounds, detection was requested exactly once: only after the whole list failed.
    EXPECT_EQ(1, std::count(specProvider->calls.begin(), specProvider->calls.end(), "requestDetection"));
}

TEST_F(JSocketProviderTest, NextTargetAsksForThatAddressByNameOnce)
{
    auto provider = makeGatewayProvider(3);
    std::shared_ptr<ISocketConnector> canceller;
    // Index 1 is gw2.test, so the next request asks for that address by name.
    provider->setNextTarget(1);
    provider->connectToServer(loop.scheduler, kLimitMs, false, false, recorder, canceller, -1);
    // Cancelled at once; only the provider calls matter here.
    canceller->cancel();
    provider->connectToServer(loop.scheduler, kLimitMs, false, false, recorder, canceller, -1);
    canceller->cancel();

    // The second request uses plain acquire, so the next target is used for one request only.
    EXPECT_EQ(calls({"acquireForTarget:gw2.test:1", "cancel", "acquire", "cancel"}), specProvider->calls);
}

TEST_F(JSocketProviderTest, IndexBeyondTheAddressesIsRefused)
{
    auto provider = makeGatewayProvider(2);
    std::shared_ptr<ISocketConnector> canceller;

    // With two addresses the valid indexes are 0 and 1. Index 2 is refused before the spec
    // provider is asked and before a canceller is made.
    EXPECT_EQ(QvError::eBadIndex, provider->connectToServer(loop.scheduler, kLimitMs, false, false, recorder, canceller, 2));
    EXPECT_EQ(1u, log.count(3, u"connectToServer: invalid address requested: index=2"));
    EXPECT_EQ(nullptr, canceller);
    EXPECT_TRUE(specProvider->calls.empty());
}

TEST_F(JSocketProviderTest, DestroyedGatewayProviderGivesBackItsAddressesAndStopsAnUnsharedSpecProvider)
{
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared);
        specProvider->calls.clear();
        // The provider is destroyed as soon as it is made. It always gives back its three
        // addresses, and stops the spec provider only when it is not shared.
        makeGatewayProvider(3, shared).reset();
        EXPECT_EQ(shared ? calls({"removeAddresses:3"}) : calls({"removeAddresses:3", "stop"}), specProvider->calls);
    }
}

// The server lists of the creators, with the direct record provider behind them.
class SocketProviderCreatorTest : public ::testing::Test
{
protected:
    // Creators 101 and 102 supply direct record providers to the broker. All three socket creators
    // share the fixture's config and broker.
    SocketProviderCreatorTest()
    {
        broker.setConfig(config);
        broker.installCreator(101, std::make_shared<JConnSpecProviderOrloDirectCreator>(false));
        broker.installCreator(102, std::make_shared<JConnSpecProviderOrloDirectCreator>(false));
        for (JSocketProviderCreatorBase* creator : {static_cast<JSocketProviderCreatorBase*>(&orlo),
                                                    static_cast<JSocketProviderCreatorBase*>(ffo.get()),
                                                    static_cast<JSocketProviderCreatorBase*>(probe.get())}) {
            creator->setConfig(config.get());
            creator->setSpecProviderBroker(&broker);
        }
    }

    qvtest::LogCapture log;
    std::shared_ptr<JInetConfig> config = test::coordinatorConfig();
    JSpecProviderBroker broker;
    JOrloSocketProviderCreator orlo;
    std::shared_ptr<JSimpleSocketProviderCreator> ffo = JSimpleSocketProviderCreator::makeFfo();
    std::shared_ptr<JSimpleSocketProviderCreator> probe = JSimpleSocketProviderCreator::makeProbe();
};

TEST_F(SocketProviderCreatorTest, ServerListsAreValidatedAsTheyAreSplit)
{
    const std::u16string orloName = u"sockets::jinet::JOrloSocketProviderCreator::createSocketProvider()";
    const std::u16string ffoName = u"sockets::jinet::JFfoSocketProviderCreator::createSocketProvider()";
    const std::u16string probeName = u"sockets::jinet::JProbeSocketProviderCreator::createSocketProvider()";
    // Each case gives a creator, its two text lists and ports, the expected code, and the log
    // level and text expected.
    struct Case
    {
        const char* name;
        IJInetConnectionProviderCreatorInit* creator;
        const char16_t* ipv4Texts;
        const char16_t* hostNames;
        std::vector<uint16> ports;
        int32 code;
        int level;
        std::u16string logged;
    };
    // In the mixed case, the empty entry and "gw3" are invalid IPv4 texts. The creator logs them
    // at level 2 and still succeeds with gw1.test and 127.0.0.3.
    const std::vector<Case> cases = {
        {"two host names", &orlo, u"", u"gw1.test,gw2.test", {443}, QvError::eNoError, 0,
         orloName + u": validated server [gw1.test, gw2.test]"},
        {"names and addresses side by side", &orlo, u",127.0.0.3,gw3", u"gw1.test", {443}, QvError::eNoError, 2,
         orloName + u": invalid address(es) encountered"},
        {"both lists empty", &orlo, u"", u"", {443}, QvError::eBadParameter, 3,
         orloName + u": both hostname and IPv4 addresses lists are empty"},
        {"no port", &orlo, u"", u"gw1.test", {}, QvError::eBadParameter, 3, orloName + u": empty port list"},
        {"no valid address", &orlo, u"gw1", u"", {443}, QvError::eBadParameter, 3, orloName + u": no valid addresses"},
        {"FFO without host", ffo.get(), u"", u"", {443}, QvError::eBadParameter, 3, ffoName + u": empty host\n"},
        {"FFO with a name for an address", ffo.get(), u"gw1.test", u"gw1.test", {443}, QvError::eBadParameter, 3,
         ffoName + u": invalid host IPv4 address\n"},
        {"probe without host", probe.get(), u"", u"", {443}, QvError::eBadParameter, 3, probeName + u": empty host\n"},
        {"probe without port", probe.get(), u"", u"gw1.test", {}, QvError::eBadParameter, 3,
         probeName + u": empty port list"},
        {"probe of an address", probe.get(), u"127.0.0.2", u"", {443}, QvError::eNoError, 0, u""},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        log.clear();
        std::shared_ptr<ISocketProvider> provider;
        EXPECT_EQ(item.code, item.creator->createSocketProvider(QvString(item.ipv4Texts), QvString(item.hostNames),
                                                                 item.ports, provider));
        // A provider is returned exactly when the code is eNoError.
        EXPECT_EQ(item.code == QvError::eNoError, provider != nullptr);
        // An empty logged text means this case checks no log line.
        if (!item.logged.empty()) {
            EXPECT_EQ(1u, log.count(item.level, item.logged));
        }
    }
    // The address texts of the mixed lists.
    log.clear();
    std::shared_ptr<ISocketProvider> provider;
    // Repeats the mixed case to read back which addresses the provider kept.
    orlo.createSocketProvider(QvString(u",127.0.0.3,gw3"), QvString(u"gw1.test"), {443}, provider);
    const auto addresses = std::dynamic_pointer_cast<JOrloSocketProvider>(provider)->getAddresses();
    ASSERT_EQ(2u, addresses.size());
    // The validated list is logged with each kept address's own toString form, in the provider's
    // order.
    EXPECT_EQ(1u, log.count(0, orloName + u": validated server [" + qvtest::wide(addresses[0]->toString()) + u", " +
                                   qvtest::wide(addresses[1]->toString()) + u"]"));
}

TEST_F(SocketProviderCreatorTest, ProbeProviderNeverAddsTlsAndFfoMay)
{
    std::shared_ptr<ISocketProvider> made;
    ASSERT_EQ(QvError::eNoError, probe->createSocketProvider(QvString(), QvString(u"gw1.test"), {443}, made));
    auto probeProvider = std::dynamic_pointer_cast<JSimpleSocketProvider>(made);
    ASSERT_NE(nullptr, probeProvider);
    // The probe provider is made without TLS, and its text is "Probe connect".
    EXPECT_TRUE(probeProvider->isNoSsl());
    EXPECT_EQ(QvString(u"Probe connect"), probeProvider->getText());
    ASSERT_EQ(QvError::eNoError, ffo->createSocketProvider(QvString(), QvString(u"gw1.test"), {443}, made));
    auto ffoProvider = std::dynamic_pointer_cast<JSimpleSocketProvider>(made);
    ASSERT_NE(nullptr, ffoProvider);
    // The FFO provider keeps TLS available, and its text is "FFO connect".
    EXPECT_FALSE(ffoProvider->isNoSsl());
    EXPECT_EQ(QvString(u"FFO connect"), ffoProvider->getText());
}

// A creator whose configuration is not the broker's hands its providers that
// configuration owned, so it outlives whoever made it while a provider holds it.
TEST_F(SocketProviderCreatorTest, ProvidersKeepTheCreatorsOwnConfigurationAlive)
{
    std::shared_ptr<JInetConfig> ownConfig = test::coordinatorConfig();
    const std::weak_ptr<JInetConfig> watched = ownConfig;
    const std::shared_ptr<JSimpleSocketProviderCreator> creator = JSimpleSocketProviderCreator::makeProbe();
    // The creator gets this config as a raw pointer, and it is not the broker's config.
    creator->setConfig(ownConfig.get());
    creator->setSpecProviderBroker(&broker);
    std::shared_ptr<ISocketProvider> made;
    ASSERT_EQ(QvError::eNoError, creator->createSocketProvider(QvString(), QvString(u"gw1.test"), {443}, made));
    // Clearing the creator's pointer and dropping the test's own reference leave the provider as
    // the only owner.
    creator->setConfig(nullptr);
    ownConfig.reset();
    // The config is still alive, so the provider holds an owning reference to it.
    EXPECT_FALSE(watched.expired());
    made.reset();
    // Releasing the provider releases the config with it.
    EXPECT_TRUE(watched.expired());
}

} // namespace
} // namespace socket_provider_test
} // namespace sockets::jinet
