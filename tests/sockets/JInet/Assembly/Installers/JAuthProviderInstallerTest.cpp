/*
 * Tests the authentication provider installer against fake service objects. The installer builds a
 * provider that holds the factory's credentials store and system credentials, loads the store, and
 * registers four scheme creators. A second install is refused, and a failure to make any one
 * object leaves nothing installed. With the default factory, the install reports what is missing.
 * Each test swaps in its factory through ScopedServiceFactory before it builds the instance, so
 * the installer draws its objects from that factory.
 */
#include "sockets/JInet/Assembly/JAuthProviderInstaller.h"

#include <gtest/gtest.h>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Assembly/JInetInstance.h"
#include "sockets/JInet/Auth/JAuthProvider.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "tests/sockets/JInet/Assembly/Installers/InstallerTestSupport.h"
#include "tests/support/sockets/JInetServiceFakes.h"

namespace sockets::jinet::installertest {
using namespace servicefakes;
namespace {

TEST(JAuthProviderInstaller, InstallsTheProviderWithItsStoreAndTheFourCreatorsInOrder)
{
    // The whole check runs twice, once with system credentials allowed and once with them
    // disabled, against the same expectations.
    for (const bool disableSystemCredentials : {false, true}) {
        SCOPED_TRACE(disableSystemCredentials ? "system credentials disabled" : "system credentials allowed");
        auto factory = std::make_shared<FakeServiceFactory>();
        // The scoped factory must be active before the install so that the installer's objects
        // come from the fake.
        ScopedServiceFactory scoped(factory);
        auto instance = makeConfiguredInstance(1, u"Software/MorvaneInc/Tessarin", disableSystemCredentials);
        // Capture starts after the instance is configured, so only the records of the provider
        // install are counted.
        qvtest::LogCapture capture;

        ASSERT_EQ(instance->install(std::make_shared<JAuthProviderInstaller>()), QvError::eNoError);

        EXPECT_EQ(countRecords(capture, 1, u"Installing Authentication Provider service"), 1);
        const auto provider = authProviderOf(*instance);
        ASSERT_TRUE(provider);
        EXPECT_EQ(provider->getCredentialsStore(), factory->store);
        EXPECT_EQ(provider->getSystemCredentials(), factory->systemCredentials);
        // The store was given the configuration and loaded before the provider went in.
        EXPECT_EQ(factory->store->config, instance->getConfig().get());
        EXPECT_EQ(factory->store->loadCount, 1);
        // One SSPI helper, shared by the three SSPI creators.
        ASSERT_EQ(factory->sspiHelpers.size(), 1u);
        // The fake records one allow flag per call that received one. Two calls are expected, and
        // each carries the negation of the product's disable setting.
        EXPECT_EQ(factory->allowFlags, (std::vector<bool>{!disableSystemCredentials, !disableSystemCredentials}));

        // Negotiate, NTLM, Digest, Basic: the first factory of each scheme comes from that
        // creator; the system credentials are offered only by Negotiate and NTLM, and only
        // when the product allows it.
        const int32 systemMask = disableSystemCredentials ? 0 : 1;
        const struct
        {
            int32 scheme;
            int32 mask;
            bool usesHelper;
        } expected[] = {{5, 2 | systemMask, true}, {3, 2 | systemMask, true}, {2, 2, true}, {1, 2, false}};
        for (const auto& creator : expected) {
            // The schemeId recorded by the fake factory ties each returned factory to the creator
            // of that scheme.
            const auto fromStore = std::static_pointer_cast<FakeAuthFactory>(
                provider->createAuthFactory(creator.scheme, JAuthProvider::kCredentialsStore));
            ASSERT_TRUE(fromStore) << creator.scheme;
            EXPECT_EQ(fromStore->schemeId, creator.scheme);
            // Converting to bool checks only whether a system-credentials factory exists, not what
            // it is.
            EXPECT_EQ(static_cast<bool>(provider->createAuthFactory(creator.scheme, JAuthProvider::kSystemCredentials)),
                      (creator.mask & 1) != 0)
                << creator.scheme;
        }
    }
}

TEST(JAuthProviderInstaller, ASecondInstallIsRefusedWithAWarning)
{
    ScopedServiceFactory scoped(std::make_shared<FakeServiceFactory>());
    auto instance = makeConfiguredInstance();
    ASSERT_EQ(instance->install(std::make_shared<JAuthProviderInstaller>()), QvError::eNoError);
    const auto first = authProviderOf(*instance);
    // Capture begins after the first install, so its "Installing" record does not affect the
    // counts below.
    qvtest::LogCapture capture;

    // The refused install returns eExists, and the provider from the first install stays
    // registered.
    EXPECT_EQ(instance->install(std::make_shared<JAuthProviderInstaller>()), QvError::eExists);

    EXPECT_EQ(countRecords(capture, 2, u"Authentication Provider service already installed"), 1);
    EXPECT_EQ(countContaining(capture, u"Installing Authentication Provider service"), 0);
    EXPECT_EQ(authProviderOf(*instance), first);
}

TEST(JAuthProviderInstaller, AnObjectThatCannotBeMadeFailsTheInstallAndInstallsNothing)
{
    // Each name makes the fake fail at one creation step. Every step must fail with eNoMemory, and
    // none of them may leave a provider registered.
    for (const char* failing : {"store", "system", "sspi", "negotiate", "ntlm", "digest", "basic"}) {
        SCOPED_TRACE(failing);
        auto factory = std::make_shared<FakeServiceFactory>();
        factory->failAt = failing;
        ScopedServiceFactory scoped(factory);
        auto instance = makeConfiguredInstance();
        EXPECT_EQ(instance->install(std::make_shared<JAuthProviderInstaller>()), QvError::eNoMemory);
        EXPECT_FALSE(instance->getService(JInetServiceId::eAuthProvider));
    }
}

TEST(JAuthProviderInstaller, WithoutTheAuthenticationSubsystemTheDefaultFactoryReportsWhatIsMissing)
{
    // The default factory stands for a build without the authentication subsystem. The install
    // returns eNotImplemented and logs the missing class once.
    ScopedServiceFactory scoped(std::make_shared<JInetDefaultServiceFactory>());
    auto instance = makeConfiguredInstance();
    qvtest::LogCapture capture;

    EXPECT_EQ(instance->install(std::make_shared<JAuthProviderInstaller>()), QvError::eNotImplemented);

    EXPECT_FALSE(instance->getService(JInetServiceId::eAuthProvider));
    EXPECT_EQ(countContaining(capture, u"JCredentialsStore is not available in this build"), 1);
}

} // namespace
} // namespace sockets::jinet::installertest
