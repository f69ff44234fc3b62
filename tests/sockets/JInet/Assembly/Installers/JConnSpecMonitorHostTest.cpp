/*
 * Tests the host that listens on the connection spec store and forwards each recorded spec to an
 * installed sink. For each recorded spec, the host converts the library record to a flat
 * ConnectionSpec through the service factory. It then asks the factory for proxy credentials,
 * passing the instance's provider, and hands the flat spec and the three credential strings to the
 * sink. The fixture installs the spec store, the authentication provider and the monitor
 * installer, and then looks the host up by its service id.
 */
#include "sockets/JInet/Assembly/JConnSpecMonitorHost.h"

#include <gtest/gtest.h>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Assembly/JAuthProviderInstaller.h"
#include "sockets/JInet/Assembly/JConnSpecMonitorInstaller.h"
#include "sockets/JInet/Assembly/JConnSpecStoreInstaller.h"
#include "sockets/JInet/Assembly/JInetInstance.h"
#include "sockets/JInet/Auth/JAuthProvider.h"
#include "sockets/JInet/Auth/JUserCredentials.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Interface/IJInetConnectionSpecSink.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "tests/sockets/JInet/Assembly/Installers/InstallerTestSupport.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/JInetServiceFakes.h"

namespace sockets::jinet::installertest {
using namespace servicefakes;
namespace {

// The conversion and the credentials routine of the detection subsystem: every record
// becomes the same flat record; credentials are known when `knownCredentials` is set.
class SpecFactory : public FakeServiceFactory
{
public:
    // Records which library record was converted and always returns the same flat spec, so the
    // test can compare the sink's spec by pointer.
    QvResult createFlatConnectionSpec(const JConnectionSpec& spec, std::shared_ptr<ConnectionSpec>& flat) override
    {
        converted.push_back(&spec);
        flat = flatSpec;
        return QvResult(QvError::eNoError);
    }
    // Records the provider it was given. When knownCredentials is false, the credentials are left
    // untouched, which is why the sink then sees three empty strings.
    bool getProxyCredentials(const std::shared_ptr<JConnectionSpec>&, JAuthProvider& provider,
                             JUserCredentials& credentials) override
    {
        askedProvider = &provider;
        if (!knownCredentials) {
            return false;
        }
        credentials.getFirst() = u"user";
        credentials.getSecond() = u"secret";
        credentials.getThird() = u"domain";
        return true;
    }

    std::shared_ptr<ConnectionSpec> flatSpec = std::make_shared<ConnectionSpec>();
    std::vector<const JConnectionSpec*> converted;
    JAuthProvider* askedProvider = nullptr;
    bool knownCredentials = false;
};

class RecordingSink : public IJInetConnectionSpecSink
{
public:
    int32 getServiceId() const override { return 302; }
    void onConnectionSpec(const std::shared_ptr<ConnectionSpec>& spec, const QvString& first, const QvString& second,
                          const QvString& third) override
    {
        specs.push_back(spec);
        // The strings are stored as u16string so the checks compare plain strings.
        texts.push_back({qvtest::wide(first), qvtest::wide(second), qvtest::wide(third)});
    }

    std::vector<std::shared_ptr<ConnectionSpec>> specs;
    std::vector<std::vector<std::u16string>> texts;
};

// Uses the aliasing constructor: the result shares owner's reference count but points at its int,
// so the fake record lives as long as owner and can be traced by address.
std::shared_ptr<JConnectionSpec> opaqueSpec(const std::shared_ptr<int>& owner)
{
    // The library's connection record is opaque here; any distinct pointer stands for it.
    return std::shared_ptr<JConnectionSpec>(owner, reinterpret_cast<JConnectionSpec*>(owner.get()));
}

// Members are initialised in declaration order, so the scoped factory is active before
// makeConfiguredInstance and the installers run.
struct MonitoredInstance
{
    std::shared_ptr<SpecFactory> factory = std::make_shared<SpecFactory>();
    ScopedServiceFactory scoped{factory};
    std::shared_ptr<JInetInstance> instance = makeConfiguredInstance();
    std::shared_ptr<JConnSpecMonitorHost> host;

    MonitoredInstance()
    {
        EXPECT_EQ(instance->install(std::make_shared<JConnSpecStoreInstaller>()), QvError::eNoError);
        EXPECT_EQ(instance->install(std::make_shared<JAuthProviderInstaller>()), QvError::eNoError);
        EXPECT_EQ(instance->install(std::make_shared<JConnSpecMonitorInstaller>()), QvError::eNoError);
        // The pointer is empty when nothing of that type is registered under 405, which is why the
        // first test asserts on it.
        host = std::dynamic_pointer_cast<JConnSpecMonitorHost>(instance->getService(405));
    }
};

TEST(JConnSpecMonitorHost, InstallerAttachesTheHostToTheStoreAndTheProvider)
{
    MonitoredInstance setup;
    ASSERT_TRUE(setup.host);
    // The store received the instance's configuration and has the host as its listener.
    EXPECT_EQ(setup.factory->specStore->config, setup.instance->getConfig().get());
    EXPECT_EQ(setup.factory->specStore->listener, setup.host.get());
}

TEST(JConnSpecMonitorHost, RecordedSpecsReachTheSinkWithTheKnownCredentials)
{
    MonitoredInstance setup;
    const auto owner = std::make_shared<int>(0);
    ISpecStoreListener* listener = setup.factory->specStore->listener;
    ASSERT_NE(listener, nullptr);

    // No sink yet: nothing happens.
    listener->onSpecRecorded(opaqueSpec(owner));
    EXPECT_TRUE(setup.factory->converted.empty());

    auto sink = std::make_shared<RecordingSink>();
    ASSERT_EQ(setup.instance->install(sink), QvError::eNoError);
    listener->onSpecRecorded(opaqueSpec(owner));
    // This is set only before the third call, so the first forwarded spec carries empty
    // credentials and the second carries the fake's values.
    setup.factory->knownCredentials = true;
    listener->onSpecRecorded(opaqueSpec(owner));

    // Two specs arrive, not three, because the call made before the sink was installed was
    // dropped.
    ASSERT_EQ(sink->specs.size(), 2u);
    EXPECT_EQ(sink->specs[0], setup.factory->flatSpec);
    EXPECT_EQ(sink->texts[0], (std::vector<std::u16string>{u"", u"", u""}));
    EXPECT_EQ(sink->texts[1], (std::vector<std::u16string>{u"user", u"secret", u"domain"}));
    EXPECT_EQ(setup.factory->converted[0], reinterpret_cast<const JConnectionSpec*>(owner.get()));
    // The credentials routine was handed the service the instance holds under 402.
    EXPECT_EQ(setup.factory->askedProvider, setup.instance->getService(402).get());
}

TEST(JConnSpecMonitorHost, ASinkThatIsGoneIsNotCalledAndTheHostLeavesTheStoreWhenDestroyed)
{
    auto factory = std::make_shared<SpecFactory>();
    ScopedServiceFactory scoped(factory);
    auto store = std::make_shared<FakeSpecStore>();
    auto host = std::make_shared<JConnSpecMonitorHost>();
    // attach registers the host as the store's listener even when the second argument is null.
    host->attach(store, nullptr);
    ASSERT_EQ(store->listener, host.get());
    {
        auto sink = std::make_shared<RecordingSink>();
        // The sink is destroyed at the end of this block, and the host does not keep it alive, so
        // the next recorded spec is not even converted.
        host->setSpecSink(sink);
    }
    const auto owner = std::make_shared<int>(0);
    host->onSpecRecorded(opaqueSpec(owner));
    EXPECT_TRUE(factory->converted.empty());

    // Destroying the host clears the store's listener, so the store does not keep a pointer to it.
    host.reset();
    EXPECT_EQ(store->listener, nullptr);
}

TEST(JConnSpecMonitorHost, WithoutTheDetectionSubsystemNothingReachesTheSink)
{
    ScopedServiceFactory scoped(std::make_shared<JInetDefaultServiceFactory>());
    auto store = std::make_shared<FakeSpecStore>();
    JConnSpecMonitorHost host;
    host.attach(store, nullptr);
    auto sink = std::make_shared<RecordingSink>();
    host.setSpecSink(sink);
    qvtest::LogCapture capture;

    const auto owner = std::make_shared<int>(0);
    // Under the default factory the conversion is unavailable, so the sink gets nothing and one
    // record about the missing part is logged.
    host.onSpecRecorded(opaqueSpec(owner));

    EXPECT_TRUE(sink->specs.empty());
    EXPECT_EQ(countContaining(capture, u"is not available in this build"), 1);
}

} // namespace
} // namespace sockets::jinet::installertest
