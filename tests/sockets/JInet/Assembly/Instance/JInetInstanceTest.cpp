/*
 * Tests JInetInstance's install and getService for each group of service ids. Some ids are kept
 * once. Some need the configuration or the spec monitor host installed first. Others are refused
 * with eNotImplemented, eBadParameter or eNullPointer. The tests also check what the instance
 * hands on when a service arrives: config, auth provider and spec store to the broker; SSL factory
 * and product config to the configuration; one prompt adapter to the credentials store; config,
 * auth provider and broker to the creators. An installer runs at once on the instance and is not
 * kept. A teardown test fixes the order in which services are released relative to the credentials
 * store's shutdown.
 */
#include "sockets/JInet/Assembly/JInetInstance.h"

#include <functional>

#include <gtest/gtest.h>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Assembly/JConnSpecMonitorHost.h"
#include "sockets/JInet/Auth/JAuthProvider.h"
#include "sockets/JInet/Auth/JCredUiAdapter.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetPersistentRegistryStorage.h"
#include "sockets/JInet/Interface/JInetProductConfig.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "tests/sockets/JInet/Assembly/Instance/InstanceFakes.h"
#include "tests/support/TemporaryRegistryRoot.h"

namespace sockets::jinet {
namespace {

using namespace instancetest;
using namespace servicefakes;

using ServiceMaker = std::function<std::shared_ptr<IJInetService>()>;

// Pairs an id with a maker so each call builds a new object; expectKeptOnce relies on two calls
// giving two distinct objects.
struct ServiceCase
{
    int32 serviceId;
    ServiceMaker make;
};

// Lets a test pass in a store it keeps, so it can later read the store's credentialsUis or find
// its shutdown in a shared log.
std::shared_ptr<JAuthProvider> makeAuthProvider(std::shared_ptr<FakeCredentialsStore> store)
{
    return std::make_shared<JAuthProvider>(std::move(store), std::make_shared<FakeCredentialsSource>());
}

// The values only need to make a valid config; the tests compare it by pointer.
std::shared_ptr<JInetProductConfig> makeProductConfig()
{
    return std::make_shared<JInetProductConfig>(1, 1, QvString(u"Software/MorvaneInc/Tessarin"),
                                                QvString(u"Software/Vaskel/Tessarin"), QvString(u"https://x"), false,
                                                true);
}

class JInetInstanceTest : public ::testing::Test
{
protected:
    // The first service of the case is kept and handed back; a second is refused.
    void expectKeptOnce(const ServiceCase& serviceCase)
    {
        SCOPED_TRACE(serviceCase.serviceId);
        // The first object is held here so the later getService can be compared to it by pointer.
        const std::shared_ptr<IJInetService> first = serviceCase.make();
        EXPECT_EQ(QvError::eNoError, _instance.install(first));
        // A second install under the same id returns eExists and must not replace the first, which
        // the next check confirms.
        EXPECT_EQ(QvError::eExists, _instance.install(serviceCase.make()));
        EXPECT_EQ(first, _instance.getService(serviceCase.serviceId));
    }

    qvtest::TemporaryRegistryRoot _registryRoot;
    // Each TEST_F gets a new fixture, so the instance starts empty for every test, but cases
    // inside one test all go into the same instance.
    JInetInstance _instance;
};

TEST_F(JInetInstanceTest, MemberServicesAreKeptOnceEach)
{
    // Every case must install with eNoError into an instance that holds only the earlier cases, so
    // none of these ids may depend on a service not installed above it.
    const std::vector<ServiceCase> cases = {
        {JInetServiceId::eHostService, [] { return std::make_shared<FakeService>(JInetServiceId::eHostService); }},
        {JInetServiceId::eCredentialsPrompt, [] { return std::make_shared<FakeCredentialsAcquirer>(); }},
        {JInetServiceId::eRegMonitorCoordinator, [] { return std::make_shared<FakeRegMonitorCoordinator>(); }},
        {JInetServiceId::eConfiguration, [] { return std::make_shared<JInetConfig>(); }},
        {JInetServiceId::eAuthProvider, [] { return makeAuthProvider(std::make_shared<FakeCredentialsStore>()); }},
        {JInetServiceId::eCredentialsMonitor,
         [] { return std::make_shared<FakeService>(JInetServiceId::eCredentialsMonitor); }},
        {JInetServiceId::eConnectionSpecStore, [] { return std::make_shared<FakeSpecStore>(); }},
        {JInetServiceId::eConnSpecMonitorHost, [] { return std::make_shared<JConnSpecMonitorHost>(); }},
    };
    for (const ServiceCase& serviceCase : cases) {
        expectKeptOnce(serviceCase);
    }
    // The instance hands the broker what the providers it makes will need.
    EXPECT_EQ(_instance.getService(JInetServiceId::eConfiguration), _instance.getBroker().getConfig());
    EXPECT_EQ(_instance.getService(JInetServiceId::eAuthProvider), _instance.getBroker().getAuthProvider());
    EXPECT_EQ(_instance.getService(JInetServiceId::eConnectionSpecStore), _instance.getBroker().getSpecStore());
}

TEST_F(JInetInstanceTest, ConfigurationServicesNeedTheConfigurationAndAreKeptByIt)
{
    // Each of these ids is refused with eNotFound and is not kept until a configuration is
    // installed.
    const std::vector<ServiceCase> cases = {
        {JInetServiceId::eFakeSslConnectorFactory,
         [] { return std::make_shared<FakeSslConnectorFactory>(JInetServiceId::eFakeSslConnectorFactory); }},
        {JInetServiceId::eSslConnectorFactory,
         [] { return std::make_shared<FakeSslConnectorFactory>(JInetServiceId::eSslConnectorFactory); }},
        {JInetServiceId::eProductConfig, [] { return makeProductConfig(); }},
        {JInetServiceId::eSocketIoMonitorSource, [] { return std::make_shared<FakeIoMonitorSource>(); }},
        {JInetServiceId::ePersistentStorage, [] { return std::make_shared<JInetPersistentRegistryStorage>(); }},
        {JInetServiceId::eLinkConnectMonitor, [] { return std::make_shared<FakeLinkMonitor>(); }},
        {JInetServiceId::eAddressResolver, [] { return std::make_shared<FakeAddressResolver>(); }},
    };
    for (const ServiceCase& serviceCase : cases) {
        SCOPED_TRACE(serviceCase.serviceId);
        EXPECT_EQ(QvError::eNotFound, _instance.install(serviceCase.make()));
        EXPECT_EQ(nullptr, _instance.getService(serviceCase.serviceId));
    }

    const auto config = std::make_shared<JInetConfig>();
    // Once the configuration is in, the same cases must each be kept once, including those already
    // refused above.
    ASSERT_EQ(QvError::eNoError, _instance.install(config));
    for (const ServiceCase& serviceCase : cases) {
        expectKeptOnce(serviceCase);
    }
    // The configuration is given the SSL connector factory and the product config it was installed
    // with.
    EXPECT_EQ(_instance.getService(JInetServiceId::eFakeSslConnectorFactory), config->getFakeSslConnectorFactory());
    EXPECT_EQ(_instance.getService(JInetServiceId::eProductConfig), config->getProductConfig());
}

TEST_F(JInetInstanceTest, SpecSinkNeedsTheSpecMonitorHost)
{
    // Without the spec monitor host the sink is refused with eNotFound and not kept.
    EXPECT_EQ(QvError::eNotFound, _instance.install(std::make_shared<FakeSpecSink>()));
    EXPECT_EQ(nullptr, _instance.getService(JInetServiceId::eConnectionSpecSink));

    ASSERT_EQ(QvError::eNoError, _instance.install(std::make_shared<JConnSpecMonitorHost>()));
    const auto sink = std::make_shared<FakeSpecSink>();
    EXPECT_EQ(QvError::eNoError, _instance.install(sink));
    // Once accepted, a second sink is refused with eExists and the first stays in place.
    EXPECT_EQ(QvError::eExists, _instance.install(std::make_shared<FakeSpecSink>()));
    EXPECT_EQ(sink, _instance.getService(JInetServiceId::eConnectionSpecSink));
}

TEST_F(JInetInstanceTest, CredentialsStoreGetsOnePromptAdapterWhicheverOfPromptAndProviderComesSecond)
{
    // Each order uses its own local instance and store, so the first install of the second pass
    // does not hit eExists from the first.
    for (const bool promptFirst : {true, false}) {
        SCOPED_TRACE(promptFirst ? "prompt first" : "provider first");
        JInetInstance instance;
        const auto store = std::make_shared<FakeCredentialsStore>();
        const auto prompt = std::make_shared<FakeCredentialsAcquirer>();
        const auto provider = makeAuthProvider(store);
        ASSERT_EQ(QvError::eNoError, instance.install(promptFirst ? std::shared_ptr<IJInetService>(prompt) : provider));
        // With only one of prompt and provider present, no adapter is added to the store.
        EXPECT_TRUE(store->credentialsUis.empty());
        ASSERT_EQ(QvError::eNoError, instance.install(promptFirst ? std::shared_ptr<IJInetService>(provider) : prompt));
        // Exactly one UI is added once both are present, whichever came second.
        ASSERT_EQ(1u, store->credentialsUis.size());
        // The store receives a JCredUiAdapter wrapping the prompt, not the prompt object itself.
        EXPECT_NE(nullptr, std::dynamic_pointer_cast<JCredUiAdapter>(store->credentialsUis.front()));
    }
}

TEST_F(JInetInstanceTest, CreatorsReceiveWhatTheyNeedWhenInstalled)
{
    const auto config = std::make_shared<JInetConfig>();
    const auto provider = makeAuthProvider(std::make_shared<FakeCredentialsStore>());
    ASSERT_EQ(QvError::eNoError, _instance.install(config));
    ASSERT_EQ(QvError::eNoError, _instance.install(provider));

    // Both ends of the socket provider creator range are tried. Each creator gets the config as a
    // raw pointer, the auth provider as a shared pointer, and the broker's address.
    for (const int32 serviceId : {JInetServiceId::eOrloSocketProviderCreator, JInetServiceId::eLastSocketProviderCreator}) {
        SCOPED_TRACE(serviceId);
        const auto creator = std::make_shared<FakeSocketProviderCreator>(serviceId);
        EXPECT_EQ(QvError::eNoError, _instance.install(creator));
        EXPECT_EQ(QvError::eExists, _instance.install(std::make_shared<FakeSocketProviderCreator>(serviceId)));
        EXPECT_EQ(creator, _instance.getService(serviceId));
        EXPECT_EQ(config.get(), creator->config);
        EXPECT_EQ(provider, creator->authProvider);
        EXPECT_EQ(&_instance.getBroker(), creator->broker);
    }

    // The CDA runner creator reads config and auth provider through its base class getters, so
    // those must be set by install.
    const auto cdaCreator = std::make_shared<FakeCdaRunnerCreator>(JInetServiceId::eLastCdaRunnerCreator);
    EXPECT_EQ(QvError::eNoError, _instance.install(cdaCreator));
    EXPECT_EQ(QvError::eExists,
              _instance.install(std::make_shared<FakeCdaRunnerCreator>(JInetServiceId::eLastCdaRunnerCreator)));
    EXPECT_EQ(config, cdaCreator->config());
    EXPECT_EQ(provider, cdaCreator->authProvider());

    // The UDP runner creator takes no id argument; its getServiceId must return
    // eTestUdpRunnerCreator, which the final getService confirms.
    const auto udpCreator = std::make_shared<FakeUdpRunnerCreator>();
    EXPECT_EQ(QvError::eNoError, _instance.install(udpCreator));
    EXPECT_EQ(QvError::eExists, _instance.install(std::make_shared<FakeUdpRunnerCreator>()));
    EXPECT_EQ(config, udpCreator->config());
    EXPECT_EQ(udpCreator, _instance.getService(JInetServiceId::eTestUdpRunnerCreator));
}

TEST_F(JInetInstanceTest, SpecProviderCreatorsGoToTheBrokerAndOtherIdsAreRefused)
{
    // Spec provider creators at both ends of their range are kept and also registered with the
    // broker under the same id.
    for (const int32 serviceId : {JInetServiceId::eFirstSpecProviderCreator, JInetServiceId::eLastSpecProviderCreator}) {
        SCOPED_TRACE(serviceId);
        const auto creator = std::make_shared<FakeService>(serviceId);
        EXPECT_EQ(QvError::eNoError, _instance.install(creator));
        EXPECT_EQ(QvError::eExists, _instance.install(std::make_shared<FakeService>(serviceId)));
        EXPECT_EQ(creator, _instance.getService(serviceId));
        EXPECT_EQ(creator, _instance.getBroker().getCreator(serviceId));
    }
    // These ids are accepted by no group above, so each one is answered with eNotImplemented and
    // nothing is kept.
    for (const int32 serviceId : {-1, 1, 99, 123, 200, 201, 203, 303, 399, 409, 1000}) {
        SCOPED_TRACE(serviceId);
        EXPECT_EQ(QvError::eNotImplemented, _instance.install(std::make_shared<FakeService>(serviceId)));
        EXPECT_EQ(nullptr, _instance.getService(serviceId));
    }
}

TEST_F(JInetInstanceTest, RefusesEmptyAndMismatchedServicesWithoutKeepingThem)
{
    // A null service is refused with eNullPointer before its id is looked at.
    EXPECT_EQ(QvError::eNullPointer, _instance.install(nullptr));
    // The configuration goes in first so that ids needing it fail on the type check, not with
    // eNotFound.
    ASSERT_EQ(QvError::eNoError, _instance.install(std::make_shared<JInetConfig>()));
    for (const int32 serviceId : {JInetServiceId::eInstaller, JInetServiceId::eAuthProvider,
                                  JInetServiceId::eProductConfig, JInetServiceId::eOrloSocketProviderCreator,
                                  JInetServiceId::eCustomCdaRunnerCreator, JInetServiceId::eTestUdpRunnerCreator}) {
        SCOPED_TRACE(serviceId);
        // A plain FakeService under an id that expects a specific interface is refused with
        // eBadParameter and not kept.
        EXPECT_EQ(QvError::eBadParameter, _instance.install(std::make_shared<FakeService>(serviceId)));
        EXPECT_EQ(nullptr, _instance.getService(serviceId));
    }
}

TEST_F(JInetInstanceTest, InstallerRunsAtOnceOnThisInstanceAndIsNotKept)
{
    IJInetServiceHost* seenHost = nullptr;
    // The step records which host it was given, installs a host service through it, and turns
    // success into eBusy, so the test can see that install returns the installer's own code
    // unchanged.
    const auto installer = std::make_shared<FakeInstaller>([&seenHost](IJInetServiceHost& host) {
        seenHost = &host;
        const int32 code = host.install(std::make_shared<FakeService>(JInetServiceId::eHostService));
        return code == QvError::eNoError ? QvError::eBusy : code;
    });
    EXPECT_EQ(QvError::eBusy, _instance.install(installer));
    EXPECT_EQ(&_instance, seenHost);
    EXPECT_NE(nullptr, _instance.getService(JInetServiceId::eHostService));
    // The installer is run, not stored, so nothing is kept under the installer id.
    EXPECT_EQ(nullptr, _instance.getService(JInetServiceId::eInstaller));
    // A use count of one shows the instance holds no reference to the installer once install
    // returns.
    EXPECT_EQ(1, installer.use_count());
}

TEST(JInetInstanceTeardownTest, ReleasesCredentialsMonitorAndHostServiceBeforeTheStoreShutsDown)
{
    // The shared log outlives the instance, so the order of destructor and shutdown events can be
    // read after the scope ends.
    const auto log = std::make_shared<EventLog>();
    {
        JInetInstance instance;
        ASSERT_EQ(QvError::eNoError, instance.install(makeAuthProvider(std::make_shared<FakeCredentialsStore>(log))));
        ASSERT_EQ(QvError::eNoError, instance.install(std::make_shared<FakeService>(
                                         JInetServiceId::eHostService, "host service", log)));
        ASSERT_EQ(QvError::eNoError, instance.install(std::make_shared<FakeService>(
                                         JInetServiceId::eCredentialsMonitor, "credentials monitor", log)));
        ASSERT_EQ(QvError::eNoError, instance.install(std::make_shared<FakeService>(
                                         JInetServiceId::eOrloSpecProviderCreator, "spec provider creator", log)));
        // Nothing is released or shut down while the instance is alive.
        EXPECT_TRUE(log->empty());
    }
    // The release order differs from the install order. The credentials monitor and host service
    // go first, then the store shuts down, and the spec provider creator is released only after
    // that.
    const EventLog expected = {"credentials monitor destroyed", "host service destroyed", "credentials store shut down",
                               "spec provider creator destroyed"};
    EXPECT_EQ(expected, *log);
}

} // namespace
} // namespace sockets::jinet
