// The installers of single services: configuration, record store, address resolver and
// link connect monitor, and the named install they share.

#include <gtest/gtest.h>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Assembly/JAddressResolverInstaller.h"
#include "sockets/JInet/Assembly/JConnSpecStoreInstaller.h"
#include "sockets/JInet/Assembly/JInetConfigInstaller.h"
#include "sockets/JInet/Assembly/JInetInstance.h"
#include "sockets/JInet/Assembly/JLinkConnectMonitorWin32Installer.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "tests/sockets/JInet/Assembly/Installers/InstallerTestSupport.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/JInetServiceFakes.h"

namespace sockets::jinet::installertest {
using namespace servicefakes;
namespace {

TEST(JInetConfigInstaller, InstallsTheConfigurationOnceAndAPresentOneIsSuccess)
{
    // A bare instance has no configuration; this installer is what creates one.
    auto instance = std::make_shared<JInetInstance>();
    qvtest::LogCapture capture;

    ASSERT_EQ(instance->install(std::make_shared<JInetConfigInstaller>()), QvError::eNoError);
    const auto config = instance->getConfig();
    ASSERT_TRUE(config);
    EXPECT_EQ(countRecords(capture, 1, u"Installing service JInet Configuration"), 1);

    capture.clear();
    EXPECT_EQ(instance->install(std::make_shared<JInetConfigInstaller>()), QvError::eNoError);
    EXPECT_EQ(instance->getConfig(), config);
    // Counting any record that holds the name shows the second run logs neither an install line
    // nor an "already installed" line.
    EXPECT_EQ(countContaining(capture, u"JInet Configuration"), 0);
}

TEST(InstallNamedService, LogsTheInstallTheRefusalAndAPresentService)
{
    auto instance = std::make_shared<JInetInstance>();
    const auto resolver = std::make_shared<FakeAddressResolver>();
    qvtest::LogCapture capture;

    // 408 lives in the configuration, which is not there yet.
    EXPECT_EQ(JInetInstallableServiceBase::installNamedService(*instance, resolver, u"Resolver"), QvError::eNotFound);
    ASSERT_EQ(instance->install(std::make_shared<JInetConfigInstaller>()), QvError::eNoError);
    // Once the configuration exists, the same resolver goes in.
    EXPECT_EQ(JInetInstallableServiceBase::installNamedService(*instance, resolver, u"Resolver"), QvError::eNoError);
    // Installing the same service again through the named install returns eExists, unlike the
    // installers, which treat a present service as success.
    EXPECT_EQ(JInetInstallableServiceBase::installNamedService(*instance, resolver, u"Resolver"), QvError::eExists);

    // Only the first two calls log an install line, and only the first logs a failure; the eExists
    // call logs just the level 1 "already installed" line.
    EXPECT_EQ(countRecords(capture, 1, u"Installing service Resolver"), 2);
    EXPECT_EQ(countRecords(capture, 2, u"Failed to install service Resolver"), 1);
    EXPECT_EQ(countRecords(capture, 1, u"Service Resolver already installed"), 1);
}

TEST(JConnSpecStoreInstaller, GivesTheStoreTheConfigurationAndInstallsIt)
{
    auto factory = std::make_shared<FakeServiceFactory>();
    ScopedServiceFactory scoped(factory);
    auto instance = makeConfiguredInstance();

    ASSERT_EQ(instance->install(std::make_shared<JConnSpecStoreInstaller>()), QvError::eNoError);

    // The store the fake factory built is the one the instance now holds.
    EXPECT_EQ(instance->getSpecStore(), factory->specStore);
    // The store receives the raw configuration pointer, set exactly once.
    EXPECT_EQ(factory->specStore->config, instance->getConfig().get());
    EXPECT_EQ(factory->specStore->setConfigCount, 1);
    // A second store is refused by the host.
    EXPECT_EQ(instance->install(std::make_shared<JConnSpecStoreInstaller>()), QvError::eExists);
}

TEST(JConnSpecStoreInstaller, WithoutAConfigurationTheStoreIsStillInstalled)
{
    auto factory = std::make_shared<FakeServiceFactory>();
    ScopedServiceFactory scoped(factory);
    auto instance = std::make_shared<JInetInstance>();

    // With no configuration the store is still installed and setConfig is still called once, with
    // null, unlike the resolver and monitor installers, which return eNotFound.
    ASSERT_EQ(instance->install(std::make_shared<JConnSpecStoreInstaller>()), QvError::eNoError);
    EXPECT_EQ(factory->specStore->setConfigCount, 1);
    EXPECT_EQ(factory->specStore->config, nullptr);
}

TEST(JAddressResolverInstaller, InstallsTheResolverIntoTheConfiguration)
{
    ScopedServiceFactory scoped(std::make_shared<FakeServiceFactory>());
    auto bare = std::make_shared<JInetInstance>();
    // The resolver is kept in the configuration, so a bare instance gives eNotFound.
    EXPECT_EQ(bare->install(std::make_shared<JAddressResolverInstaller>()), QvError::eNotFound);

    auto instance = makeConfiguredInstance();
    ASSERT_EQ(instance->install(std::make_shared<JAddressResolverInstaller>()), QvError::eNoError);
    EXPECT_TRUE(std::dynamic_pointer_cast<FakeAddressResolver>(instance->getConfig()->getAddressResolver()));
}

TEST(JLinkConnectMonitorWin32Installer, StartsTheMonitorOnlyOnceTheHostTookIt)
{
    auto factory = std::make_shared<FakeServiceFactory>();
    ScopedServiceFactory scoped(factory);

    auto bare = std::make_shared<JInetInstance>();
    EXPECT_EQ(bare->install(std::make_shared<JLinkConnectMonitorWin32Installer>()), QvError::eNotFound);
    // A refused install never starts the monitor.
    EXPECT_EQ(factory->linkMonitor->startCount, 0);

    auto instance = makeConfiguredInstance();
    ASSERT_EQ(instance->install(std::make_shared<JLinkConnectMonitorWin32Installer>()), QvError::eNoError);
    // The monitor gets the raw configuration pointer and is started once, after the host took it.
    EXPECT_EQ(factory->linkMonitor->config, instance->getConfig().get());
    EXPECT_EQ(factory->linkMonitor->startCount, 1);
    // The monitor is also reachable from the configuration.
    EXPECT_EQ(instance->getConfig()->getLinkConnectMonitor(), factory->linkMonitor);
}

TEST(ServiceInstallers, WithoutTheSubsystemsEachInstallerNamesWhatIsMissing)
{
    // The default factory builds none of these subsystems, so each installer gets eNotImplemented.
    ScopedServiceFactory scoped(std::make_shared<JInetDefaultServiceFactory>());
    const struct
    {
        std::shared_ptr<IJInetService> installer;
        const char16_t* missing;
    } cases[] = {
        {std::make_shared<JConnSpecStoreInstaller>(), u"JConnectionSpecStore is not available in this build"},
        {std::make_shared<JAddressResolverInstaller>(), u"JAddressResolver is not available in this build"},
        {std::make_shared<JLinkConnectMonitorWin32Installer>(),
         u"JLinkConnectMonitorWin32 is not available in this build"},
    };
    // Each case gets a fresh instance and capture, so its count cannot include an earlier case's
    // message.
    for (const auto& c : cases) {
        auto instance = makeConfiguredInstance();
        qvtest::LogCapture capture;
        EXPECT_EQ(instance->install(c.installer), QvError::eNotImplemented);
        // The missing name is converted to UTF-8 so a failure shows which case broke.
        EXPECT_EQ(countContaining(capture, c.missing), 1) << qvtest::utf8(c.missing);
    }
}

} // namespace
} // namespace sockets::jinet::installertest
