// The installers of the detection runner creators (116, 119) and the creators themselves.

#include <gtest/gtest.h>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Assembly/JAuthProviderInstaller.h"
#include "sockets/JInet/Assembly/JInetDefaultServiceFactory.h"
#include "sockets/JInet/Assembly/JInetInstance.h"
#include "sockets/JInet/Assembly/JOrloCdaInstaller.h"
#include "sockets/JInet/Assembly/JOrloCdaRunnerCreator.h"
#include "sockets/JInet/Assembly/JTestUdpInstaller.h"
#include "sockets/JInet/Assembly/JTestUdpRunnerCreator.h"
#include "sockets/JInet/Auth/JAuthProvider.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "tests/sockets/JInet/Assembly/Installers/InstallerTestSupport.h"
#include "tests/support/sockets/JInetServiceFakes.h"

namespace sockets::jinet::installertest {
using namespace servicefakes;
namespace {

// The auth provider is installed first so the runner can later be matched against the instance's
// service 402.
TEST(JOrloCdaInstaller, InstallsTheRunnerCreatorOnceAndItsRunnersGetTheInstancesServices)
{
    auto factory = std::make_shared<FakeServiceFactory>();
    ScopedServiceFactory scoped(factory);
    auto instance = makeConfiguredInstance();
    ASSERT_EQ(instance->install(std::make_shared<JAuthProviderInstaller>()), QvError::eNoError);
    qvtest::LogCapture capture;

    ASSERT_EQ(instance->install(std::make_shared<JOrloCdaInstaller>(true)), QvError::eNoError);
    EXPECT_EQ(countRecords(capture, 1, u"Installing service ORLO CDA provider"), 1);
    // dynamic_pointer_cast yields null if id 116 is missing or holds another type, so the assert
    // checks both.
    const auto creator = std::dynamic_pointer_cast<JOrloCdaRunnerCreator>(instance->getService(116));
    ASSERT_TRUE(creator);

    std::shared_ptr<ICustomCdaRunner> runner;
    // create fills runner through its out parameter; the fake factory makes a FakeCustomCdaRunner
    // whose fields show what the creator passed on.
    ASSERT_EQ(creator->create(runner), QvError::eNoError);
    const auto fake = std::dynamic_pointer_cast<FakeCustomCdaRunner>(runner);
    ASSERT_TRUE(fake);
    // Configuration and auth provider are compared by pointer, so the runner must get the
    // instance's own objects, not copies.
    EXPECT_EQ(fake->config, instance->getConfig());
    EXPECT_EQ(fake->authProvider, instance->getService(402));
    EXPECT_TRUE(fake->preferFakeSsl);

    // Present already: success without a second creator or a log line.
    capture.clear();
    // This installer passes false, yet because 116 is present nothing is made, the earlier creator
    // stays, and the call still returns eNoError.
    EXPECT_EQ(instance->install(std::make_shared<JOrloCdaInstaller>(false)), QvError::eNoError);
    EXPECT_EQ(instance->getService(116), creator);
    EXPECT_TRUE(capture.records().empty());
}

TEST(JTestUdpInstaller, InstallsTheRunnerCreatorOnceAndItsRunnersGetTheConfiguration)
{
    ScopedServiceFactory scoped(std::make_shared<FakeServiceFactory>());
    auto instance = makeConfiguredInstance();
    qvtest::LogCapture capture;

    // No auth provider is installed here; the UDP runner is checked only for the configuration.
    ASSERT_EQ(instance->install(std::make_shared<JTestUdpInstaller>()), QvError::eNoError);
    EXPECT_EQ(countRecords(capture, 1, u"Installing service Test UDP provider"), 1);
    const auto creator = std::dynamic_pointer_cast<JTestUdpRunnerCreator>(instance->getService(119));
    ASSERT_TRUE(creator);
    std::shared_ptr<ITestUdpRunner> runner;
    ASSERT_EQ(creator->create(runner), QvError::eNoError);
    const auto fake = std::dynamic_pointer_cast<FakeTestUdpRunner>(runner);
    ASSERT_TRUE(fake);
    // The runner must hold the instance's own configuration pointer.
    EXPECT_EQ(fake->config, instance->getConfig());

    capture.clear();
    EXPECT_EQ(instance->install(std::make_shared<JTestUdpInstaller>()), QvError::eNoError);
    EXPECT_EQ(instance->getService(119), creator);
    EXPECT_TRUE(capture.records().empty());
}

TEST(RunnerCreators, WithoutTheDetectionSubsystemCreateFailsAndLeavesNoRunner)
{
    // The default factory builds no runner.
    ScopedServiceFactory scoped(std::make_shared<JInetDefaultServiceFactory>());
    // The creator is built directly, with no instance, so create depends only on the factory in
    // scope.
    JOrloCdaRunnerCreator cdaCreator(false);
    auto staleCda = std::make_shared<FakeCustomCdaRunner>();
    // The out parameter starts non-null so the test shows a failed create clears it rather than
    // leaving the stale runner.
    std::shared_ptr<ICustomCdaRunner> cdaRunner = staleCda;
    EXPECT_EQ(cdaCreator.create(cdaRunner), QvError::eNotImplemented);
    EXPECT_FALSE(cdaRunner);

    JTestUdpRunnerCreator udpCreator;
    std::shared_ptr<ITestUdpRunner> udpRunner = std::make_shared<FakeTestUdpRunner>();
    EXPECT_EQ(udpCreator.create(udpRunner), QvError::eNotImplemented);
    EXPECT_FALSE(udpRunner);

    // The ids are fixed on the creators themselves and match the ids the installers above were
    // looked up by.
    EXPECT_EQ(cdaCreator.getServiceId(), 116);
    EXPECT_EQ(udpCreator.getServiceId(), 119);
}

} // namespace
} // namespace sockets::jinet::installertest
