/*
 * Tests the library service factory, which is the process's factory by default and makes the real
 * objects behind the installers. These include the address resolver, the connection spec store,
 * the spec provider creators, the credentials store and the system credentials. The factory also
 * converts between flat and library connection specs and looks up proxy credentials. Most tests
 * build a configured instance, run an installer and check the types it registered; the others call
 * the factory directly. Where a build without a subsystem is needed, the default factory is
 * swapped in and eNotImplemented is expected.
 */
#include "sockets/JInet/Assembly/JInetLibraryServiceFactory.h"

#include <gtest/gtest.h>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Assembly/JAddressResolverInstaller.h"
#include "sockets/JInet/Assembly/JAuthProviderInstaller.h"
#include "sockets/JInet/Assembly/JConnSpecProviderCreators.h"
#include "sockets/JInet/Assembly/JConnSpecStoreInstaller.h"
#include "sockets/JInet/Assembly/JInetInstance.h"
#include "sockets/JInet/Assembly/JInetInterface.h"
#include "sockets/JInet/Assembly/JOrloInstaller.h"
#include "sockets/JInet/Auth/JAuthProvider.h"
#include "sockets/JInet/Auth/JCredentialsKey.h"
#include "sockets/JInet/Auth/JCredentialsStore.h"
#include "sockets/JInet/Auth/JSystemCredentials.h"
#include "sockets/JInet/Auth/JUserCredentials.h"
#include "sockets/JInet/Cda/JConnSpecProviderCda.h"
#include "sockets/JInet/Connect/JAddressResolver.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetPersistentRegistryStorage.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Sniff/JConnectionSpecStore.h"
#include "sockets/JInet/Sniff/JStoredSpecRecord.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "tests/sockets/JInet/Assembly/Installers/InstallerTestSupport.h"
#include "tests/support/TemporaryRegistryRoot.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/JInetServiceFakes.h"

namespace sockets::jinet::installertest {
using namespace servicefakes;
namespace {

// A credentials store that knows one user under every key.
class OneUserCredentialsStore final : public FakeCredentialsStore
{
public:
    // Records the scheme and the second key field as UTF-8 joined by "|", and answers every
    // request with the same user.
    void getCredentials(const JCredentialsKey& key, const JCredentialsKey&,
                        IAcquireCredentialsListener& requester) override
    {
        askedKey = qvtest::utf8(key.scheme) + "|" + qvtest::utf8(key.second);
        JUserCredentials credentials;
        credentials.getFirst() = u"CORP";
        credentials.getSecond() = u"alice";
        credentials.getThird() = u"secret";
        // The listener is called inside getCredentials, so the caller has the credentials when the
        // call returns.
        requester.onCredentials(credentials);
    }

    std::string askedKey;
};

TEST(JInetLibraryServiceFactory, IsTheFactoryOfTheProcessAndOfAnEmptyExchange)
{
    EXPECT_TRUE(std::dynamic_pointer_cast<JInetLibraryServiceFactory>(JInetServiceFactory::get()));
    // After an empty exchange, get still returns a library factory.
    const std::shared_ptr<IJInetServiceFactory> previous = JInetServiceFactory::exchange(nullptr);
    EXPECT_TRUE(std::dynamic_pointer_cast<JInetLibraryServiceFactory>(JInetServiceFactory::get()));
    // The replaced factory is put back so that later tests run with it.
    JInetServiceFactory::exchange(previous);
    EXPECT_EQ(previous, JInetServiceFactory::get());
}

TEST(JInetLibraryServiceFactory, AddressResolverInstallerInstallsTheRealResolver)
{
    auto instance = makeConfiguredInstance();
    ASSERT_EQ(QvError::eNoError, instance->install(std::make_shared<JAddressResolverInstaller>()));
    // The resolver is reached through the configuration rather than through the instance's service
    // table.
    const std::shared_ptr<IAddressResolver> resolver = instance->getConfig()->getAddressResolver();
    ASSERT_TRUE(std::dynamic_pointer_cast<JAddressResolver>(resolver));
    EXPECT_EQ(408, resolver->getServiceId());
}

TEST(JInetLibraryServiceFactory, ExplicitSpecInstallerConvertsTheFlatRecord)
{
    auto flat = std::make_shared<ConnectionSpec>();
    flat->method = ConnectionSpec::kMethodHttpProxy;
    flat->protocol = 1;
    std::shared_ptr<IJInetInstallableService> installer;
    // With the library factory the installer is made. Under the default factory the same call
    // returns eNotImplemented and leaves installer empty.
    EXPECT_EQ(QvError::eNoError, JInetInterface::createOrloInstallerExplicitSpec(installer, flat, false));
    EXPECT_NE(nullptr, installer);

    ScopedServiceFactory scoped(std::make_shared<JInetDefaultServiceFactory>());
    EXPECT_EQ(QvError::eNotImplemented, JInetInterface::createOrloInstallerExplicitSpec(installer, flat, false));
    EXPECT_EQ(nullptr, installer);
}

TEST(JInetLibraryServiceFactory, MakesTheSpecProviderCreatorsOfTheGatewayProtocol)
{
    JInetLibraryServiceFactory factory;
    const auto spec = std::make_shared<JConnectionSpec>();
    // Ids 100 to 102 each yield an explicit creator that keeps its id and the fake-SSL preference
    // passed as true.
    for (const int32 serviceId : {100, 101, 102}) {
        SCOPED_TRACE(serviceId);
        std::shared_ptr<IJInetService> creator;
        ASSERT_EQ(QvError::eNoError, factory.createExplicitSpecProviderCreator(serviceId, spec, true, creator).getCode());
        const auto explicitCreator = std::dynamic_pointer_cast<JConnSpecProviderOrloExplicitCreatorBase>(creator);
        ASSERT_NE(nullptr, explicitCreator);
        EXPECT_EQ(serviceId, explicitCreator->getServiceId());
        EXPECT_TRUE(explicitCreator->prefersFakeSsl());
    }
    std::shared_ptr<IJInetService> creator;
    // Id 103 and a null spec are both refused, and creator stays empty after both calls.
    EXPECT_EQ(QvError::eBadParameter, factory.createExplicitSpecProviderCreator(103, spec, false, creator).getCode());
    EXPECT_EQ(QvError::eNullPointer, factory.createExplicitSpecProviderCreator(100, nullptr, false, creator).getCode());
    EXPECT_EQ(nullptr, creator);

    // Without a spec, the id picks the creator kind: 101 gives the cached creator, 102 the direct
    // one, and 100 the detecting one.
    ASSERT_EQ(QvError::eNoError, factory.createSpecProviderCreator(101, false, creator).getCode());
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<JConnSpecProviderOrloCachedCreator>(creator));
    ASSERT_EQ(QvError::eNoError, factory.createSpecProviderCreator(102, false, creator).getCode());
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<JConnSpecProviderOrloDirectCreator>(creator));
    ASSERT_EQ(QvError::eNoError, factory.createSpecProviderCreator(100, true, creator).getCode());
    const auto detecting = std::dynamic_pointer_cast<JConnSpecProviderOrloCreator>(creator);
    ASSERT_NE(nullptr, detecting);
    EXPECT_EQ(100, detecting->getServiceId());
    EXPECT_TRUE(detecting->prefersFakeSsl());
    // Given port 443, the detecting creator builds a Cda provider.
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<JConnSpecProviderCda>(detecting->create({443})));
    // creator is reset first so the empty check below shows that the refused call, not a leftover
    // from id 100, left it empty.
    creator.reset();
    EXPECT_EQ(QvError::eBadParameter, factory.createSpecProviderCreator(99, false, creator).getCode());
    EXPECT_EQ(nullptr, creator);
}

TEST(JInetLibraryServiceFactory, OrloInstallerInstallsEveryCreatorOfTheGatewayProtocol)
{
    auto instance = makeConfiguredInstance();
    ASSERT_EQ(QvError::eNoError, instance->install(std::make_shared<JOrloInstaller>(false)));
    // Besides the three creators, ids 108, 110 and 111 must also be registered after one install.
    for (const int32 serviceId : {100, 101, 102, 108, 110, 111}) EXPECT_TRUE(instance->getService(serviceId)) << serviceId;
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<JConnSpecProviderOrloCreator>(instance->getService(100)));
}

TEST(JInetLibraryServiceFactory, ConvertsRecordsBothWays)
{
    JInetLibraryServiceFactory factory;
    ConnectionSpec flat;
    flat.method = ConnectionSpec::kMethodSocksProxy;
    flat.protocol = 1;
    flat.proxyType = ConnectionSpec::kProxySocks;
    flat.proxyHost = u"socks.example";
    flat.proxyPort = 1080;
    // A scoreTotal of 181 becomes FidelityScore(181, 0) on the library side and comes back as 181
    // after the round trip.
    flat.scoreTotal = 181;

    std::shared_ptr<JConnectionSpec> spec;
    ASSERT_EQ(QvError::eNoError, factory.createConnectionSpec(flat, spec).getCode());
    ASSERT_TRUE(spec);
    // A spec made from a flat record is marked as a manual source.
    EXPECT_EQ(eSpecSourceManual, spec->source);
    EXPECT_EQ(FidelityScore(181, 0), spec->score);

    std::shared_ptr<ConnectionSpec> back;
    ASSERT_EQ(QvError::eNoError, factory.createFlatConnectionSpec(*spec, back).getCode());
    ASSERT_TRUE(back);
    EXPECT_EQ(flat.method, back->method);
    EXPECT_EQ(flat.protocol, back->protocol);
    EXPECT_EQ(flat.proxyType, back->proxyType);
    EXPECT_EQ("socks.example", qvtest::utf8(back->proxyHost));
    EXPECT_EQ(flat.proxyPort, back->proxyPort);
    EXPECT_EQ(181u, back->scoreTotal);
}

TEST(JInetLibraryServiceFactory, SpecStoreInstallerInstallsTheStoreOverTheInstancesRegistry)
{
    qvtest::TemporaryRegistryRoot root;
    auto instance = makeConfiguredInstance();
    // The persistent registry storage is installed inside the temporary root before the spec store
    // is installed over it.
    ASSERT_EQ(instance->install(std::make_shared<JInetPersistentRegistryStorage>()), QvError::eNoError);

    ASSERT_EQ(instance->install(std::make_shared<JConnSpecStoreInstaller>()), QvError::eNoError);

    const auto store = std::dynamic_pointer_cast<JConnectionSpecStore>(instance->getSpecStore());
    ASSERT_TRUE(store);
    EXPECT_EQ(404, store->getServiceId());
    ConnectionSpec manual;
    manual.protocol = 1;
    manual.method = ConnectionSpec::kMethodDirect;
    manual.targetPort = 443;
    // result starts as an error, so the check shows that storeManualSpec wrote eNoError into it.
    QvResult result(QvError::eSomeError);
    store->storeManualSpec(result, manual);
    EXPECT_EQ(QvError::eNoError, result.getCode());
    JStoredSpecRecord record;
    // readManual(1, ...) finds the stored record, which keeps its target port of 443.
    ASSERT_TRUE(store->readManual(1, record));
    EXPECT_EQ(443, record.targetPort);
}

TEST(JInetLibraryServiceFactory, ProxyCredentialsComeFromTheCredentialsStore)
{
    auto store = std::make_shared<OneUserCredentialsStore>();
    JAuthProvider provider(store, std::make_shared<FakeCredentialsSource>());
    auto spec = std::make_shared<JConnectionSpec>();
    spec->proxy.type = eProxyHttp;
    spec->proxy.host = u"proxy.example";
    spec->proxy.port = 3128;
    spec->authInfo.status = 407;
    spec->authInfo.scheme = 3;

    JInetLibraryServiceFactory factory;
    JUserCredentials credentials;
    // With credentialKind left at its default, no credentials are returned and the store is not
    // asked.
    EXPECT_FALSE(factory.getProxyCredentials(spec, provider, credentials));
    EXPECT_TRUE(store->askedKey.empty());

    // With credentialKind 2 the lookup reaches the store. The key joins the name of scheme 3 with
    // the proxy's "host : port", as the askedKey "NTLM|proxy.example : 3128" shows.
    spec->authInfo.credentialKind = 2;
    ASSERT_TRUE(factory.getProxyCredentials(spec, provider, credentials));
    EXPECT_EQ("NTLM|proxy.example : 3128", store->askedKey);
    EXPECT_EQ("CORP", qvtest::utf8(credentials.getFirst()));
    EXPECT_EQ("alice", qvtest::utf8(credentials.getSecond()));
    EXPECT_EQ("secret", qvtest::utf8(credentials.getThird()));
}

TEST(JInetLibraryServiceFactory, MakesTheCredentialsStoreAndTheSystemCredentials)
{
    JInetLibraryServiceFactory factory;
    std::shared_ptr<IUserCredentialsStore> store;
    // The factory makes the real store and the real system credentials, each checked by its
    // dynamic type.
    ASSERT_EQ(QvError::eNoError, factory.createCredentialsStore(store).getCode());
    EXPECT_TRUE(std::dynamic_pointer_cast<JCredentialsStore>(store));
    std::shared_ptr<ICredentialsSource> system;
    ASSERT_EQ(QvError::eNoError, factory.createSystemCredentials(system).getCode());
    EXPECT_TRUE(std::dynamic_pointer_cast<JSystemCredentials>(system));
}

TEST(JInetLibraryServiceFactory, AuthProviderInstallsWithTheFourSchemes)
{
    for (const bool disableSystemCredentials : {false, true}) {
        SCOPED_TRACE(disableSystemCredentials ? "system credentials disabled" : "system credentials allowed");
        auto instance = makeConfiguredInstance(1, u"Software/MorvaneInc/Tessarin", disableSystemCredentials);

        // Here the real factory decides which schemes offer system credentials, so NTLM gets none
        // even when the product allows them.
        ASSERT_EQ(instance->install(std::make_shared<JAuthProviderInstaller>()), QvError::eNoError);

        const auto provider = authProviderOf(*instance);
        ASSERT_TRUE(provider);
        // Scheme ids 5, 3, 2 and 1 each go with a name, and getScheme on the factory backed by the
        // store must return that name.
        const struct
        {
            int32 scheme;
            const char* name;
            bool fromSystem;
        } expected[] = {{5, "Negotiate", !disableSystemCredentials}, {3, "NTLM", false}, {2, "Digest", false},
                        {1, "Basic", false}};
        for (const auto& creator : expected) {
            const auto fromStore = provider->createAuthFactory(creator.scheme, JAuthProvider::kCredentialsStore);
            ASSERT_TRUE(fromStore) << creator.name;
            EXPECT_EQ(creator.name, qvtest::utf8(fromStore->getScheme()));
            // Linux keeps no NTLM secret of the user: only Negotiate may use the user's own
            // (Kerberos) credentials, and only when the product allows it.
            EXPECT_EQ(creator.fromSystem,
                      static_cast<bool>(provider->createAuthFactory(creator.scheme, JAuthProvider::kSystemCredentials)))
                << creator.name;
        }
    }
}

} // namespace
} // namespace sockets::jinet::installertest
