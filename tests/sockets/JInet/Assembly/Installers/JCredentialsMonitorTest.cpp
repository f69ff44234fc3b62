/*
 * Tests the credentials monitor and its installer against a temporary registry root. The monitor
 * opens the product key in the hive chosen by the product's registry root selector and registers a
 * registry monitor named CredMonitor with a coordinator. It reloads the credentials store each
 * time the key changes, and destroying the monitor removes it from the coordinator. The installer
 * needs an installed authentication provider, installs a coordinator only when none is installed,
 * and refuses a second install.
 */
#include "sockets/JInet/Assembly/JCredentialsMonitor.h"

#include <gtest/gtest.h>

#include "platform/registry/RegistryConstants.h"
#include "platform/registry/RegistryKey.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Assembly/JAuthProviderInstaller.h"
#include "sockets/JInet/Assembly/JCredentialsMonitorInstaller.h"
#include "sockets/JInet/Assembly/JInetInstance.h"
#include "sockets/JInet/Auth/JAuthProvider.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "tests/sockets/JInet/Assembly/Installers/InstallerTestSupport.h"
#include "tests/support/TemporaryRegistryRoot.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/JInetServiceFakes.h"

namespace sockets::jinet::installertest {
using namespace servicefakes;
namespace {

namespace reg = platform::registry;

constexpr const char16_t* kProductKey = u"Software/MorvaneInc/Tessarin";
// This backslash form is used to create the key directly in the registry, while the product
// configuration gets the slash form.
constexpr const char16_t* kProductKeyPath = u"Software\\MorvaneInc\\Tessarin";

reg::RegistryKey createProductKey(reg::PredefinedKey root)
{
    reg::RegistryKey key;
    // A return of 0 is success. All-access rights give a key the test can later write to, which
    // makes the monitor see a change.
    EXPECT_EQ(reg::RegistryKey(root).createKey(kProductKeyPath, reg::kKeyAllAccess, key), 0u);
    return key;
}

void writeValue(const reg::RegistryKey& key, const char16_t* name)
{
    const uint32 value = 1;
    // Writes a DWORD 1 under the given name. Each write changes the watched key, so each call
    // should lead to one reload.
    EXPECT_EQ(key.setValue(name, reg::kRegDword, reinterpret_cast<const uint8*>(&value), sizeof value), 0u);
}

// A configured instance with a fake authentication provider and registry monitor
// coordinator, and a credentials monitor that is not started yet.
struct MonitorSetup
{
    std::shared_ptr<FakeServiceFactory> factory = std::make_shared<FakeServiceFactory>();
    ScopedServiceFactory scoped{factory};
    std::shared_ptr<JInetInstance> instance;
    std::shared_ptr<FakeRegMonitorCoordinator> coordinator = std::make_shared<FakeRegMonitorCoordinator>();

    // The instance is built after factory and scoped in member order, so the authentication
    // provider installer draws its store from the fake.
    explicit MonitorSetup(int32 registryRoot)
        : instance(makeConfiguredInstance(registryRoot, kProductKey))
    {
        EXPECT_EQ(instance->install(std::make_shared<JAuthProviderInstaller>()), QvError::eNoError);
    }

    // Fetches the configuration by service id and casts it. The monitor is created but not
    // started, so each test decides when it begins watching.
    std::shared_ptr<JCredentialsMonitor> makeMonitor()
    {
        return std::make_shared<JCredentialsMonitor>(
            coordinator, std::dynamic_pointer_cast<JInetConfig>(instance->getService(JInetServiceId::eConfiguration)));
    }
};

TEST(JCredentialsMonitor, WatchesTheProductKeyOfTheRightHiveAndReloadsTheStoreOnChange)
{
    // Any selector other than 0 is the user's hive, 0 the machine's.
    const struct
    {
        int32 selector;
        reg::PredefinedKey hive;
    } cases[] = {{1, reg::PredefinedKey::CurrentUser},
                 {2, reg::PredefinedKey::CurrentUser},
                 {3, reg::PredefinedKey::CurrentUser},
                 {0, reg::PredefinedKey::LocalMachine}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "registry root " << c.selector);
        // Each case gets its own temporary registry root, created before the product key is
        // written.
        qvtest::TemporaryRegistryRoot registryRoot;
        const reg::RegistryKey writer = createProductKey(c.hive);
        MonitorSetup setup(c.selector);
        auto monitor = setup.makeMonitor();

        // The monitor reloads the store it is handed here, which is the fake's store whose reload
        // count the test waits on.
        monitor->start(setup.factory->store);

        ASSERT_EQ(setup.coordinator->monitors.size(), 1u);
        const auto& watched = setup.factory->regMonitor;
        EXPECT_EQ(qvtest::wide(watched->name), u"CredMonitor");
        // The opened key must carry notify access for change notification.
        EXPECT_NE(watched->key.grantedAccess() & reg::kKeyNotify, 0u);
        // An arm error of 0 shows that arming the watch succeeded.
        EXPECT_EQ(watched->armError.load(), 0u);

        writeValue(writer, u"Changed");
        // The notification is asynchronous, so the test waits for the reload count instead of
        // checking it at once.
        EXPECT_TRUE(setup.factory->store->waitForReloads(1));
        writeValue(writer, u"ChangedAgain");
        // A second write must cause a second reload, which shows the watch keeps working after the
        // first change.
        EXPECT_TRUE(setup.factory->store->waitForReloads(2));

        // Going away takes its monitor back from the coordinator.
        monitor.reset();
        EXPECT_EQ(setup.coordinator->removedCount, 1);
        EXPECT_TRUE(setup.coordinator->monitors.empty());
    }
}

TEST(JCredentialsMonitor, AProductKeyThatCannotBeOpenedIsNotWatched)
{
    qvtest::TemporaryRegistryRoot registryRoot;
    // The key exists only in the hive that selector 2 must not use.
    createProductKey(reg::PredefinedKey::ClassesRoot);
    MonitorSetup setup(2);
    auto monitor = setup.makeMonitor();

    // Opening the key fails, so no registry monitor is made or registered, and destroying the
    // monitor later removes nothing.
    monitor->start(setup.factory->store);

    EXPECT_TRUE(setup.coordinator->monitors.empty());
    EXPECT_FALSE(setup.factory->regMonitor);
    monitor.reset();
    EXPECT_EQ(setup.coordinator->removedCount, 0);
}

TEST(JCredentialsMonitor, WithoutAProductConfigurationNothingIsWatched)
{
    auto factory = std::make_shared<FakeServiceFactory>();
    ScopedServiceFactory scoped(factory);
    auto coordinator = std::make_shared<FakeRegMonitorCoordinator>();
    // Checked with no configuration and with a default-constructed one that has no product
    // configuration; neither one leads to a watch.
    for (const auto& config : {std::shared_ptr<JInetConfig>(), std::make_shared<JInetConfig>()}) {
        JCredentialsMonitor monitor(coordinator, config);
        monitor.start(std::make_shared<FakeCredentialsStore>());
        EXPECT_TRUE(coordinator->monitors.empty());
        EXPECT_FALSE(factory->regMonitor);
    }
}

TEST(JCredentialsMonitorInstaller, InstallsTheCoordinatorWhenMissingAndStartsTheMonitor)
{
    qvtest::TemporaryRegistryRoot registryRoot;
    const reg::RegistryKey writer = createProductKey(reg::PredefinedKey::CurrentUser);
    MonitorSetup setup(1);
    qvtest::LogCapture capture;

    ASSERT_EQ(setup.instance->install(std::make_shared<JCredentialsMonitorInstaller>()), QvError::eNoError);

    EXPECT_EQ(countRecords(capture, 1, u"Installing Credentials Monitor service"), 1);
    // Because no coordinator was installed, the installer takes one from the factory and installs
    // it as a service.
    EXPECT_EQ(setup.instance->getService(JInetServiceId::eRegMonitorCoordinator), setup.factory->coordinator);
    ASSERT_TRUE(setup.instance->getService(JInetServiceId::eCredentialsMonitor));
    ASSERT_EQ(setup.factory->coordinator->monitors.size(), 1u);
    // The monitor watches for the authentication provider's store.
    writeValue(writer, u"Changed");
    // The installer starts the monitor with the installed provider's store, so a key change
    // reloads that store.
    EXPECT_TRUE(setup.factory->store->waitForReloads(1));
}

TEST(JCredentialsMonitorInstaller, UsesAnInstalledCoordinator)
{
    qvtest::TemporaryRegistryRoot registryRoot;
    createProductKey(reg::PredefinedKey::CurrentUser);
    MonitorSetup setup(1);
    // The installed coordinator is reused: the factory is never asked for one, and the monitor
    // registers with the installed coordinator.
    ASSERT_EQ(setup.instance->install(setup.coordinator), QvError::eNoError);

    ASSERT_EQ(setup.instance->install(std::make_shared<JCredentialsMonitorInstaller>()), QvError::eNoError);

    EXPECT_FALSE(setup.factory->coordinator);
    EXPECT_EQ(setup.coordinator->monitors.size(), 1u);
}

TEST(JCredentialsMonitorInstaller, RefusesWithoutAProviderOrWhenInstalled)
{
    qvtest::TemporaryRegistryRoot registryRoot;
    auto factory = std::make_shared<FakeServiceFactory>();
    ScopedServiceFactory scoped(factory);
    auto instance = makeConfiguredInstance();
    {
        qvtest::LogCapture capture;
        // Without a provider, the install returns eNotFound and installs neither the coordinator
        // nor the monitor.
        EXPECT_EQ(instance->install(std::make_shared<JCredentialsMonitorInstaller>()), QvError::eNotFound);
        EXPECT_EQ(countRecords(capture, 2, u"Credentials Provider not yet installed"), 1);
        EXPECT_FALSE(instance->getService(JInetServiceId::eRegMonitorCoordinator));
        EXPECT_FALSE(instance->getService(JInetServiceId::eCredentialsMonitor));
    }
    ASSERT_EQ(instance->install(std::make_shared<JAuthProviderInstaller>()), QvError::eNoError);
    ASSERT_EQ(instance->install(std::make_shared<JCredentialsMonitorInstaller>()), QvError::eNoError);
    {
        qvtest::LogCapture capture;
        // A second install returns eExists and logs no install message.
        EXPECT_EQ(instance->install(std::make_shared<JCredentialsMonitorInstaller>()), QvError::eExists);
        EXPECT_EQ(countRecords(capture, 2, u"Credentials Store service already installed"), 1);
        EXPECT_EQ(countContaining(capture, u"Installing Credentials Monitor service"), 0);
    }
}

} // namespace
} // namespace sockets::jinet::installertest
