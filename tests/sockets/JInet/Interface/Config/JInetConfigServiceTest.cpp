/*
 * Tests JInetConfig as the holder of the services other parts use, identified as service 401 and
 * logging its construction once at level 1. Each service slot accepts one non-null service. A
 * second service returns eExists and leaves the first in place, and a null one returns
 * eNullPointer and leaves the slot free. The link monitor is bound to the configuration through
 * setConfig before it is kept. Storage access joins the persistent storage with the first product
 * configuration to open registry keys under that product's key. Product settings come from the
 * product configuration, with logged fallbacks while none is installed; the domain suffix and the
 * connect semaphore are also checked.
 */
#include <gtest/gtest.h>

#include <memory>

#include "runtime/Registry/QvClearEntry.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Interface/IJInetLinkConnectMonitor.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetPersistentRegistryStorage.h"
#include "sockets/JInet/Interface/JInetProductConfig.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JScheduler/JAsyncSemaphore.h"
#include "tests/support/QvTestLog.h"
#include "tests/support/TemporaryRegistryRoot.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/JInetServiceFakes.h"

using namespace sockets::jinet;

namespace {

// The registry root handed to each product configuration. The same value is expected back from
// getRegistryRoot and is used to open keys directly for checking.
constexpr int32 kCurrentUser = 1;

// The arguments are root, reserved value 1, key, old key, URL, disableSystemCredentials false and
// useSslForDirect true, in the order proven by KeepsWhatItWasMadeWith.
std::shared_ptr<JInetProductConfig> makeProduct(const char16_t* key, const char16_t* oldKey = u"Software/Old")
{
    return std::make_shared<JInetProductConfig>(kCurrentUser, 1, QvString(key), QvString(oldKey),
                                                QvString(u"https://www.example.test/"), false, true);
}

using servicefakes::FakeAddressResolver;
using servicefakes::FakeIoMonitorSource;
using servicefakes::FakeSslConnectorFactory;

// Records the configuration it is given, and whether it already was when kept.
class RecordingLinkMonitor final : public IJInetLinkConnectMonitor
{
public:
    int32 getServiceId() const override { return JInetServiceId::eLinkConnectMonitor; }
    void setConfig(JInetConfig* config) override
    {
        givenConfig = config;
        // Reads the slot state at the moment setConfig runs, which shows whether the config stores
        // the monitor before or after binding it.
        wasKeptWhenGiven = config->hasLinkConnectMonitor();
    }
    void start() override {}
    void addListener(const std::weak_ptr<IJInetLinkConnectListener>&) override {}
    void removeListener(const std::weak_ptr<IJInetLinkConnectListener>&) override {}
    // Always reports a connection and leaves the out argument untouched.
    bool isConnected(int32*) override { return true; }

    JInetConfig* givenConfig = nullptr;
    bool wasKeptWhenGiven = false;
};

// Each setter keeps the first service: a second is refused and the first stays.
template <typename Service, typename Setter, typename Getter>
void expectSetOnce(JInetConfig& config, std::shared_ptr<Service> first, std::shared_ptr<Service> second,
                   Setter set, Getter get)
{
    // The slot must start empty, so the later equality shows the first service was stored and not
    // one set earlier.
    EXPECT_EQ(get(config), nullptr);
    EXPECT_EQ(set(config, first), QvError::eNoError);
    EXPECT_EQ(set(config, second), QvError::eExists);
    EXPECT_EQ(get(config), first);
}

} // namespace

TEST(JInetProductConfigTest, KeepsWhatItWasMadeWith)
{
    const JInetProductConfig product(1, 7, QvString(u"Software/MorvaneInc/Tessarin"),
                                     QvString(u"Software/Vaskel/Tessarin"), QvString(u"https://www.example.test/"),
                                     true, false);
    EXPECT_EQ(product.getServiceId(), 202);
    EXPECT_EQ(product.getRegistryRoot(), 1);
    EXPECT_EQ(product.getReserved(), 7);
    EXPECT_EQ(qvtest::wide(product.getRegistryKey()), u"Software/MorvaneInc/Tessarin");
    EXPECT_EQ(qvtest::wide(product.getOldRegistryKey()), u"Software/Vaskel/Tessarin");
    EXPECT_EQ(qvtest::wide(product.getProductUrl()), u"https://www.example.test/");
    EXPECT_TRUE(product.disableSystemCredentials());
    EXPECT_FALSE(product.useSslForDirect());
}

TEST(JInetConfigServiceTest, ConstructionIsLoggedAtLevelOne)
{
    QvTestLog log;
    JInetConfig config;
    EXPECT_EQ(config.getServiceId(), 401);

    const char16_t* function = u"sockets::jinet::JInetConfig::JInetConfig()";
    int found = 0;
    for (const QvTestLog::Record& record : log.records()) {
        if (record.function != function)
            continue;
        ++found;
        EXPECT_EQ(record.level, 1);
        EXPECT_EQ(record.message, std::u16string(function) + u"-IOSPROXY; Creating JInetConfig object.");
    }
    EXPECT_EQ(found, 1);
}

TEST(JInetConfigServiceTest, EachServiceSlotKeepsTheFirstService)
{
    JInetConfig config;
    // The explicit Service argument turns the fake's shared_ptr into the interface pointer that
    // the setter and getter use.
    expectSetOnce<IJInetIoMonitorSource>(
        config, std::make_shared<FakeIoMonitorSource>(), std::make_shared<FakeIoMonitorSource>(),
        [](JInetConfig& c, auto s) { return c.setIoMonitorSource(s); },
        [](JInetConfig& c) { return c.getIoMonitorSource(); });
    // The fake SSL factory and the real SSL factory slots are separate: filling one must not make
    // the other report eExists.
    expectSetOnce<ISslConnectorFactory>(
        config, std::make_shared<FakeSslConnectorFactory>(121), std::make_shared<FakeSslConnectorFactory>(121),
        [](JInetConfig& c, auto s) { return c.setFakeSslConnectorFactory(s); },
        [](JInetConfig& c) { return c.getFakeSslConnectorFactory(); });
    expectSetOnce<ISslConnectorFactory>(
        config, std::make_shared<FakeSslConnectorFactory>(122), std::make_shared<FakeSslConnectorFactory>(122),
        [](JInetConfig& c, auto s) { return c.setSslConnectorFactory(s); },
        [](JInetConfig& c) { return c.getSslConnectorFactory(); });
    expectSetOnce<IJInetPersistentStorage>(
        config, std::make_shared<JInetPersistentRegistryStorage>(), std::make_shared<JInetPersistentRegistryStorage>(),
        [](JInetConfig& c, auto s) { return c.setPersistentStorage(s); },
        [](JInetConfig& c) { return c.getPersistentStorage(); });
    expectSetOnce<IJInetProductConfig>(
        config, makeProduct(u"Software/A"), makeProduct(u"Software/B"),
        [](JInetConfig& c, auto s) { return c.setProductConfig(s); },
        [](JInetConfig& c) { return c.getProductConfig(); });
    expectSetOnce<IJInetLinkConnectMonitor>(
        config, std::make_shared<RecordingLinkMonitor>(), std::make_shared<RecordingLinkMonitor>(),
        [](JInetConfig& c, auto s) { return c.setLinkConnectMonitor(s); },
        [](JInetConfig& c) { return c.getLinkConnectMonitor(); });
    expectSetOnce<IAddressResolver>(
        config, std::make_shared<FakeAddressResolver>(), std::make_shared<FakeAddressResolver>(),
        [](JInetConfig& c, auto s) { return c.setAddressResolver(s); },
        [](JInetConfig& c) { return c.getAddressResolver(); });

    // The has-queries report true once their slots have been filled.
    EXPECT_TRUE(config.hasFakeSslConnectorFactory());
    EXPECT_TRUE(config.hasSslConnectorFactory());
    EXPECT_TRUE(config.hasLinkConnectMonitor());
}

TEST(JInetConfigServiceTest, AnEmptyServiceIsRefusedAndLeavesTheSlotFree)
{
    JInetConfig config;
    EXPECT_EQ(config.setSslConnectorFactory(nullptr), QvError::eNullPointer);
    EXPECT_FALSE(config.hasSslConnectorFactory());
    EXPECT_EQ(config.setLinkConnectMonitor(nullptr), QvError::eNullPointer);
    EXPECT_EQ(config.setProductConfig(nullptr), QvError::eNullPointer);
    // Succeeds only because the refused null left the product slot free.
    EXPECT_EQ(config.setProductConfig(makeProduct(u"Software/A")), QvError::eNoError);
}

TEST(JInetConfigServiceTest, LinkMonitorIsGivenTheConfigurationBeforeItIsKept)
{
    JInetConfig config;
    auto first = std::make_shared<RecordingLinkMonitor>();
    auto second = std::make_shared<RecordingLinkMonitor>();
    ASSERT_EQ(config.setLinkConnectMonitor(first), QvError::eNoError);
    // The monitor gets a pointer to this config, and at that moment hasLinkConnectMonitor was
    // still false, so setConfig runs before the slot is filled.
    EXPECT_EQ(first->givenConfig, &config);
    EXPECT_FALSE(first->wasKeptWhenGiven);
    // A refused monitor is not bound to this configuration.
    ASSERT_EQ(config.setLinkConnectMonitor(second), QvError::eExists);
    // The refused monitor's setConfig was never called.
    EXPECT_EQ(second->givenConfig, nullptr);
}

TEST(JInetConfigServiceTest, StorageAccessKeepsTheFirstProductConfiguration)
{
    // Kept alive for the whole test, so the registry writes below happen under this
    // TemporaryRegistryRoot.
    qvtest::TemporaryRegistryRoot registryRoot;
    JInetConfig config;
    ASSERT_EQ(config.setPersistentStorage(std::make_shared<JInetPersistentRegistryStorage>()), QvError::eNoError);
    ASSERT_EQ(config.setProductConfig(makeProduct(u"Software/MorvaneInc/Tessarin")), QvError::eNoError);
    EXPECT_EQ(config.setProductConfig(makeProduct(u"Software/Other/Product")), QvError::eExists);

    // With the first product, the key opened is its product key followed by
    // "/ConnectionInfo/LastGood/Proto1".
    auto entry = config.getStorageAccess().openLastGoodProto(1);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->setInt32(QvString(u"Marker"), 42).succeeded());

    int32 value = 0;
    QvClearEntry written(QvString(u"Software/MorvaneInc/Tessarin/ConnectionInfo/LastGood/Proto1"), kCurrentUser);
    EXPECT_TRUE(written.getInt32(QvString(u"Marker"), value, 0).succeeded());
    EXPECT_EQ(value, 42);
    // The refused second product's key must not hold the marker, so storage access used only the
    // first product.
    QvClearEntry other(QvString(u"Software/Other/Product/ConnectionInfo/LastGood/Proto1"), kCurrentUser);
    EXPECT_NE(other.valueExists(QvString(u"Marker")).getCode(), QvStatus::eYes);
}

TEST(JInetConfigServiceTest, ProductSettingsComeFromTheProductConfiguration)
{
    JInetConfig config;
    ASSERT_EQ(config.setProductConfig(makeProduct(u"Software/MorvaneInc/Tessarin")), QvError::eNoError);
    // Each value passes through unchanged from makeProduct: root 1, the key, the URL, credentials
    // not disabled, SSL used for direct connections.
    EXPECT_EQ(config.getRegistryRoot(), kCurrentUser);
    EXPECT_EQ(qvtest::wide(config.getRegistryKey()), u"Software/MorvaneInc/Tessarin");
    EXPECT_EQ(qvtest::wide(config.getProductUrl()), u"https://www.example.test/");
    EXPECT_FALSE(config.disableSystemCredentials());
    EXPECT_TRUE(config.useSslForDirect());
}

TEST(JInetConfigServiceTest, ProductSettingsWithoutAProductAreLoggedAndSafe)
{
    JInetConfig config;
    QvTestLog log;
    // No root that the registry accepts, and the user's own credentials are not offered.
    EXPECT_EQ(config.getRegistryRoot(), -1);
    EXPECT_TRUE(config.getRegistryKey().getLength() == 0);
    EXPECT_TRUE(config.disableSystemCredentials());
    EXPECT_FALSE(config.useSslForDirect());
    // At least one matching record, since several getters run without a product.
    EXPECT_GE(log.count(u"The product configuration is not installed"), 1u);
}

TEST(JInetConfigServiceTest, DomainSuffixStartsWithADot)
{
    JInetConfig config;
    const std::u16string suffix = qvtest::wide(config.getDomainSuffix());
    // Longer than one character, so the suffix holds the leading dot plus at least one more.
    ASSERT_GT(suffix.size(), 1u);
    EXPECT_EQ(suffix[0], u'.');
}

TEST(JInetConfigServiceTest, ConnectSemaphoreHasTwoPermits)
{
    JInetConfig config;
    ASSERT_NE(config.getConnectSemaphore(), nullptr);
    // A new configuration starts with two free permits.
    EXPECT_EQ(config.getConnectSemaphore()->getFreeCount(), 2);
}
