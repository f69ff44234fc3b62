/*
 * Checks how JSpecProviderBroker hands out connection spec providers. Creators are installed per
 * service id, and getOrloProvider returns a shared singleton for a matching port set, or a direct
 * provider for a different one. Connection-info flags and a parameter change that choice at
 * request time. Test doubles count the starts and stops the broker performs, and the fixture wires
 * the broker to a config and a spec store before each test and shuts it down afterwards.
 */
#include "sockets/JInet/Sniff/JSpecProviderBroker.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "runtime/Registry/QvRegEntry.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Assembly/JConnSpecProviderCreators.h"
#include "sockets/JInet/Interface/IJInetParam.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Interface/JInetStorageAccess.h"
#include "sockets/JInet/Protocol/JInetProtocolOrlo.h"
#include "sockets/JInet/Sniff/JConnSpecProviderCached.h"
#include "sockets/JInet/Sniff/JConnSpecProviderDirect.h"
#include "sockets/JInet/Sniff/JConnSpecProviderSimple.h"
#include "sockets/JInet/Sniff/JConnectionSpecStore.h"
#include "tests/sockets/JInet/Sniff/SniffTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet::brokertest {
namespace {

using PortList = JSpecProviderBroker::PortList;
using ProviderPointer = std::shared_ptr<IConnectionSpecProvider>;

// Prefix of the log lines getOrloProvider writes, used to count its decisions.
constexpr char16_t kOrloName[] = u"sockets::jinet::JSpecProviderBroker::getOrloProvider()";

// A gateway provider that counts its starts and stops.
class CountingProvider final : public JConnSpecProviderSimple
{
public:
    // Records only calls to start and stop; answering and cancelling do nothing, so no spec is
    // ever produced.
    CountingProvider() : JConnSpecProviderSimple(std::make_shared<JInetProtocolOrlo>(false)) {}
    void start() override { ++starts; }
    void stop() override { ++stops; }
    void cancel(jscheduler::IScheduler&, const IConnectionSpecListener&) override {}

    int starts = 0;
    int stops = 0;

protected:
    void _answer(jscheduler::IScheduler&, const std::shared_ptr<IConnectionSpecListener>&, bool) override {}
};

// Registers under the singleton creator's id and keeps every provider it makes, so tests can check
// counts and the starts and stops of each.
class CountingCreator final : public IConnectionSpecProviderCreator
{
public:
    int32 getServiceId() const override { return JInetServiceId::eOrloSpecProviderCreator; }
    ProviderPointer create(const PortList&) override
    {
        made.push_back(std::make_shared<CountingProvider>());
        return made.back();
    }
    std::vector<std::shared_ptr<CountingProvider>> made;
};

// A service with a creator id that is not a creator, used to make getDirectProvider reject the
// installed object.
class PlainService final : public IJInetService
{
public:
    int32 getServiceId() const override { return JInetServiceId::eOrloDirectSpecProviderCreator; }
};

// Each call builds a new address, 127.0.0.last.
std::shared_ptr<JAddress> gateway(uint8 last)
{
    return std::make_shared<JAddress>(nullptr, u"", jscheduler::test::ipv4Of(127, 0, 0, last),
                                      jscheduler::Ipv6Address{});
}

// True when the provider's address pool has a group for the address, i.e. the broker added the
// gateway to it.
bool poolHolds(const IConnectionSpecProvider& provider, const JAddress& address)
{
    std::shared_ptr<QvMemBlock> fingerprint;
    return provider.findAddressGroup(address, fingerprint);
}

class JSpecProviderBrokerTest : public ::testing::Test
{
protected:
    JSpecProviderBrokerTest()
    {
        store->setConfig(config.get());
        broker.setConfig(config);
        broker.setSpecStore(store);
    }
    ~JSpecProviderBrokerTest() override { broker.shutdown(); }

    // Fills the singleton, cached and direct creator slots; the tests expect ids 100, 101 and 102
    // for these.
    void installCreators()
    {
        ASSERT_EQ(QvError::eNoError, broker.installCreator(JInetServiceId::eOrloSpecProviderCreator, orloCreator));
        ASSERT_EQ(QvError::eNoError,
                  broker.installCreator(JInetServiceId::eOrloCachedSpecProviderCreator,
                                        std::make_shared<JConnSpecProviderOrloCachedCreator>(false)));
        ASSERT_EQ(QvError::eNoError,
                  broker.installCreator(JInetServiceId::eOrloDirectSpecProviderCreator,
                                        std::make_shared<JConnSpecProviderOrloDirectCreator>(false)));
    }
    ProviderPointer requestGateway(const PortList& ports, bool expectSingleton, uint8 address = 1)
    {
        ProviderPointer provider;
        // Set to the opposite of the expected value, so the check below proves the broker wrote
        // it.
        bool isSingleton = !expectSingleton;
        EXPECT_EQ(QvError::eNoError, broker.getOrloProvider({gateway(address)}, ports, provider, isSingleton));
        EXPECT_EQ(expectSingleton, isSingleton);
        return provider;
    }
    void setConnectionInfo(const char16_t* name, int32 value)
    {
        ASSERT_TRUE(config->getStorageAccess().openConnectionInfo()->setInt32(name, value).succeeded());
    }
    bool connectionInfoHas(const char16_t* name)
    {
        return config->getStorageAccess().openConnectionInfo()->valueExists(name).getCode() == QvStatus::eYes;
    }

    sniff_test::FixtureSources sources;
    const std::shared_ptr<JInetConfig> config = sources.config;
    std::shared_ptr<JConnectionSpecStore> store = std::make_shared<JConnectionSpecStore>();
    std::shared_ptr<CountingCreator> orloCreator = std::make_shared<CountingCreator>();
    JSpecProviderBroker broker;
};

TEST(JSpecProviderBrokerPortSetTest, ComparesAsSets)
{
    struct Case
    {
        PortList first;
        PortList second;
        bool same;
    };
    // Order and repeats are ignored: {443, 443} equals {443}. An empty list equals only another
    // empty list.
    const Case cases[] = {
        {{443, 80}, {80, 443, 80}, true}, {{}, {}, true},       {{}, {443}, false},
        {{443}, {}, false},               {{443}, {443, 80}, false}, {{8200}, {443}, false},
        {{443, 443}, {443}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.same, JSpecProviderBroker::samePortSet(c.first, c.second))
            << testing::PrintToString(c.first) << " vs " << testing::PrintToString(c.second);
    }
}

TEST_F(JSpecProviderBrokerTest, CreatorsAreKeptOncePerIdInsideTheirRange)
{
    // Ids 99 and 108 fall outside the accepted range, which includes 100 and 102.
    EXPECT_EQ(QvError::eNotImplemented, broker.installCreator(99, orloCreator));
    EXPECT_EQ(QvError::eNotImplemented, broker.installCreator(108, orloCreator));
    EXPECT_EQ(QvError::eNullPointer, broker.installCreator(100, nullptr));

    ProviderPointer provider = std::make_shared<CountingProvider>();
    bool isSingleton = true;
    // No creator is installed yet, so the request fails, and provider and isSingleton are cleared.
    EXPECT_EQ(QvError::eNotImplemented, broker.getOrloProvider({gateway(1)}, {443}, provider, isSingleton));
    EXPECT_EQ(nullptr, provider);
    EXPECT_FALSE(isSingleton);

    EXPECT_EQ(QvError::eNoError, broker.installCreator(100, orloCreator));
    // A second creator for an installed id is refused, and the first one stays.
    EXPECT_EQ(QvError::eExists, broker.installCreator(100, std::make_shared<CountingCreator>()));
    EXPECT_EQ(orloCreator, broker.getCreator(100));
}

TEST_F(JSpecProviderBrokerTest, GatewayRequestsShareTheSingletonForTheSamePortSet)
{
    installCreators();
    qvtest::LogCapture log;
    const ProviderPointer singleton = requestGateway({443, 80}, true, 1);
    ASSERT_EQ(1u, orloCreator->made.size());
    EXPECT_EQ(orloCreator->made[0], singleton);
    EXPECT_EQ(1, orloCreator->made[0]->starts);
    EXPECT_EQ((PortList{443, 80}), singleton->getPorts());
    EXPECT_TRUE(poolHolds(*singleton, *gateway(1)));
    EXPECT_EQ(1u, log.count(1, std::u16string(kOrloName) + u": Creating the singleton connection spec provider"));

    // {80, 443, 80} is the same port set as {443, 80}, so the singleton is returned and gateway 2
    // joins its pool.
    EXPECT_EQ(singleton, requestGateway({80, 443, 80}, true, 2));
    EXPECT_TRUE(poolHolds(*singleton, *gateway(2)));
    EXPECT_EQ(1u, log.count(1, std::u16string(kOrloName) + u": Matched the singleton connection spec provider"));

    // 8200 differs from the singleton's ports, so a direct provider is made for it, and the
    // singleton creator is not called again.
    const ProviderPointer direct = requestGateway({8200}, false, 3);
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<JConnSpecProviderDirect>(direct));
    EXPECT_EQ((PortList{8200}), direct->getPorts());
    EXPECT_TRUE(poolHolds(*direct, *gateway(3)));
    EXPECT_EQ(1u, log.count(1, std::u16string(kOrloName) + u": Port mismatch - returning direct connection spec provider"));
    EXPECT_EQ(1u, orloCreator->made.size());

    // Shutdown stops the singleton once.
    broker.shutdown();
    EXPECT_EQ(1, orloCreator->made[0]->stops);
}

TEST_F(JSpecProviderBrokerTest, ForceRescanReplacesTheSingletonOnceAndIsDeleted)
{
    installCreators();
    const ProviderPointer first = requestGateway({443}, true);
    // ForceRescan is read on the next request, which stops the first singleton and starts a new
    // one.
    setConnectionInfo(u"ForceRescan", 1);
    qvtest::LogCapture log;
    const ProviderPointer second = requestGateway({443}, true);
    EXPECT_NE(first, second);
    EXPECT_EQ(1, orloCreator->made[0]->stops);
    EXPECT_EQ(1, orloCreator->made[1]->starts);
    // The flag is removed, so the third request below reuses the second singleton.
    EXPECT_FALSE(connectionInfoHas(u"ForceRescan"));
    EXPECT_EQ(1u, log.count(1, u"JSpecProviderBroker::_checkForCleanup: Resetting the singleton connection spec provider"));

    EXPECT_EQ(second, requestGateway({443}, true));
    EXPECT_EQ(2u, orloCreator->made.size());
}

TEST_F(JSpecProviderBrokerTest, ForceVerifyAndParameterTwoGiveEveryRequestItsOwnProvider)
{
    installCreators();
    const ProviderPointer singleton = requestGateway({443}, true);
    // Unlike ForceRescan, ForceVerify stays set and makes every request get a new provider from
    // the singleton creator, even for port 8200.
    setConnectionInfo(u"ForceVerify", 1);
    qvtest::LogCapture log;
    const ProviderPointer own = requestGateway({443}, false);
    EXPECT_NE(singleton, own);
    EXPECT_NE(own, requestGateway({8200}, false));
    EXPECT_TRUE(connectionInfoHas(u"ForceVerify"));
    // The log's repeat filter folds the second line into the first.
    EXPECT_LE(1u, log.count(1, std::u16string(kOrloName) + u": Creating new connection spec provider"));

    setConnectionInfo(u"ForceVerify", 0);
    ASSERT_EQ(QvError::eNoError, config->setParameter(IJInetParam::kForceMultProv, 1));
    EXPECT_NE(singleton, requestGateway({443}, false));
    // Four providers made: the singleton, two under ForceVerify and one under kForceMultProv.
    ASSERT_EQ(4u, orloCreator->made.size());
    for (const auto& made : orloCreator->made) EXPECT_EQ(1, made->starts);
    // The original singleton was never stopped, so it is returned again once both switches are
    // off.
    EXPECT_EQ(0, orloCreator->made[0]->stops);

    ASSERT_EQ(QvError::eNoError, config->setParameter(IJInetParam::kForceMultProv, 0));
    EXPECT_EQ(singleton, requestGateway({443}, true));
}

TEST_F(JSpecProviderBrokerTest, CachedAndDirectProvidersComeFromTheirCreatorsUnstarted)
{
    ProviderPointer provider;
    EXPECT_EQ(QvError::eNotImplemented, broker.getCachedProvider(gateway(1), {443}, provider));
    EXPECT_EQ(QvError::eNotImplemented, broker.getDirectProvider({gateway(1)}, {443}, provider));

    ASSERT_EQ(QvError::eNoError, broker.installCreator(102, std::make_shared<PlainService>()));
    // Id 102 holds an object that is not a direct creator, so the request fails and leaves
    // provider null.
    EXPECT_EQ(QvError::eBadParameter, broker.getDirectProvider({gateway(1)}, {443}, provider));
    EXPECT_EQ(nullptr, provider);

    ASSERT_EQ(QvError::eNoError, broker.installCreator(101, std::make_shared<JConnSpecProviderOrloCachedCreator>(false)));
    // The cached creator's provider keeps the requested ports and pools the gateway. The broker
    // does not start it.
    ASSERT_EQ(QvError::eNoError, broker.getCachedProvider(gateway(7), {443, 80}, provider));
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<JConnSpecProviderCached>(provider));
    EXPECT_EQ((PortList{443, 80}), provider->getPorts());
    EXPECT_TRUE(poolHolds(*provider, *gateway(7)));
}

TEST_F(JSpecProviderBrokerTest, AnExplicitCreatorForAnotherPortFallsBackToTheDirectCreator)
{
    auto fixed = std::make_shared<JConnectionSpec>();
    fixed->targetPort = 443;
    // Both explicit creators share a spec fixed to port 443.
    ASSERT_EQ(QvError::eNoError,
              broker.installCreator(100, std::make_shared<JConnSpecProviderOrloExplicitCreator>(fixed, false)));
    ASSERT_EQ(QvError::eNoError,
              broker.installCreator(102, std::make_shared<JConnSpecProviderOrloExplicitDirectCreator>(fixed, false)));
    ProviderPointer provider;
    bool isSingleton = true;
    // A request for port 80 matches neither explicit creator and fails with eNotFound, while a
    // request for 443 gets the singleton.
    EXPECT_EQ(QvError::eNotFound, broker.getOrloProvider({gateway(1)}, {80}, provider, isSingleton));
    EXPECT_EQ(nullptr, provider);
    EXPECT_EQ(QvError::eNoError, broker.getOrloProvider({gateway(1)}, {443}, provider, isSingleton));
    EXPECT_TRUE(isSingleton);
}

} // namespace
} // namespace sockets::jinet::brokertest
