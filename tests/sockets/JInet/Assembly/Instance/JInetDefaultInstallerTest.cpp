/*
 * Checks the chain that JInetInterface::createDefaultInstaller builds: nine entries in a fixed
 * order, a placeholder product config in the third slot, and a host product config that replaces
 * the placeholder in place. The fixture then installs that chain into a JInetInstance with a fake
 * service factory in scope and checks that every default service id answers afterwards. It also
 * checks that the host's product config, not the placeholder, is what the instance returns. A
 * second install of the same chain must stop with eExists without making a second spec store or
 * logging a duplicate.
 */
#include <gtest/gtest.h>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Assembly/JAddressResolverInstaller.h"
#include "sockets/JInet/Assembly/JAuthProviderInstaller.h"
#include "sockets/JInet/Assembly/JConnSpecMonitorInstaller.h"
#include "sockets/JInet/Assembly/JConnSpecStoreInstaller.h"
#include "sockets/JInet/Assembly/JCredentialsMonitorInstaller.h"
#include "sockets/JInet/Assembly/JInetConfigInstaller.h"
#include "sockets/JInet/Assembly/JInetInstance.h"
#include "sockets/JInet/Assembly/JInetInterface.h"
#include "sockets/JInet/Assembly/JLinkConnectMonitorWin32Installer.h"
#include "sockets/JInet/Assembly/JSimpleServiceInstaller.h"
#include "sockets/JInet/Interface/JInetInterfaceSettings.h"
#include "sockets/JInet/Interface/JInetPersistentRegistryStorage.h"
#include "sockets/JInet/Interface/JInetProductConfig.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "tests/sockets/JInet/Assembly/Instance/InstanceFakes.h"
#include "tests/support/QvTestLog.h"
#include "tests/support/TemporaryRegistryRoot.h"
#include "tests/support/WideText.h"

namespace sockets::jinet {
namespace {

using namespace instancetest;
using namespace servicefakes;

// Builds the product config a host would add to the chain; the tests compare it to chain entries
// and installed services by pointer, so only its identity matters to them.
std::shared_ptr<JInetProductConfig> makeWizardProductConfig()
{
    return std::make_shared<JInetProductConfig>(1, 1, QvString(JInetInterfaceSettings::kWizardRegistryKey),
                                                QvString(JInetInterfaceSettings::kWizardOldRegistryKey),
                                                QvString(JInetInterfaceSettings::kProductUrl), false, true);
}

// Goes through the interface factory, then downcasts so tests can read getEntries and call add.
// EXPECT is used instead of ASSERT because gtest's ASSERT macros only work in functions returning
// void, so every caller must check the result for null itself.
std::shared_ptr<JSimpleServiceInstaller> createDefaultChain()
{
    std::shared_ptr<IJInetSimpleServiceInstaller> installer;
    EXPECT_EQ(QvError::eNoError, JInetInterface::createDefaultInstaller(installer));
    auto chain = std::dynamic_pointer_cast<JSimpleServiceInstaller>(installer);
    EXPECT_NE(nullptr, chain);
    return chain;
}

// Used both directly and as a predicate for std::count_if; true when the entry's dynamic type is
// Expected or derives from it, and false for a null entry.
template <typename Expected>
bool is(const std::shared_ptr<IJInetService>& entry)
{
    return std::dynamic_pointer_cast<Expected>(entry) != nullptr;
}

TEST(JInetDefaultInstallerTest, ChainHoldsTheDefaultServicesInOrderWithThePlaceholderProduct)
{
    const auto chain = createDefaultChain();
    ASSERT_NE(nullptr, chain);
    const auto& entries = chain->getEntries();
    // Positions are checked one by one, so adding, removing or reordering a default service shifts
    // every index after it and must be matched here.
    ASSERT_EQ(9u, entries.size());
    EXPECT_TRUE(is<JInetConfigInstaller>(entries[0]));
    EXPECT_TRUE(is<JInetPersistentRegistryStorage>(entries[1]));
    EXPECT_TRUE(is<JInetProductConfig>(entries[2]));
    EXPECT_TRUE(is<JConnSpecStoreInstaller>(entries[3]));
    EXPECT_TRUE(is<JAuthProviderInstaller>(entries[4]));
    EXPECT_TRUE(is<JConnSpecMonitorInstaller>(entries[5]));
    EXPECT_TRUE(is<JAddressResolverInstaller>(entries[6]));
    EXPECT_TRUE(is<JCredentialsMonitorInstaller>(entries[7]));
    EXPECT_TRUE(is<JLinkConnectMonitorWin32Installer>(entries[8]));

    // The third entry must be a JInetProductConfig that carries these fixed values until a host
    // adds its own.
    const auto placeholder = std::dynamic_pointer_cast<JInetProductConfig>(entries[2]);
    ASSERT_NE(nullptr, placeholder);
    EXPECT_EQ(1, placeholder->getRegistryRoot());
    EXPECT_EQ(1, placeholder->getReserved());
    EXPECT_EQ(u"Software/Vaskel/Product", qvtest::wide(placeholder->getRegistryKey()));
    EXPECT_EQ(u"Software/Vaskel/Product_old", qvtest::wide(placeholder->getOldRegistryKey()));
    EXPECT_EQ(std::u16string(JInetInterfaceSettings::kProductUrl), qvtest::wide(placeholder->getProductUrl()));
    EXPECT_FALSE(placeholder->disableSystemCredentials());
    EXPECT_TRUE(placeholder->useSslForDirect());
}

TEST(JInetDefaultInstallerTest, HostProductConfigTakesThePlaceholdersPlace)
{
    const auto chain = createDefaultChain();
    ASSERT_NE(nullptr, chain);
    const auto wizardProduct = makeWizardProductConfig();
    // Adding a product config swaps out the placeholder rather than appending: the size stays
    // nine, only one product config remains, and the host's object sits at index 2.
    EXPECT_EQ(QvError::eNoError, chain->add(wizardProduct));

    const auto& entries = chain->getEntries();
    ASSERT_EQ(9u, entries.size());
    // is<JInetProductConfig> is passed as a function pointer, so it checks each entry's dynamic
    // type.
    EXPECT_EQ(1, std::count_if(entries.begin(), entries.end(), is<JInetProductConfig>));
    EXPECT_EQ(wizardProduct, entries[2]);
}

class JInetDefaultChainInstallTest : public ::testing::Test
{
protected:
    qvtest::TemporaryRegistryRoot _registryRoot;
    std::shared_ptr<FakeServiceFactory> _factory = std::make_shared<FakeServiceFactory>();
    // Members are built in declaration order, so the factory exists before ScopedServiceFactory
    // receives it, and the scope ends before the factory is released.
    ScopedServiceFactory _scopedFactory{_factory};
};

TEST_F(JInetDefaultChainInstallTest, InstallsEveryDefaultServiceWithTheHostsProduct)
{
    const auto chain = createDefaultChain();
    ASSERT_NE(nullptr, chain);
    const auto wizardProduct = makeWizardProductConfig();
    // The result of add is not checked here; the test above already covers it.
    chain->add(wizardProduct);

    JInetInstance instance;
    ASSERT_EQ(QvError::eNoError, instance.install(chain));
    // eRegMonitorCoordinator is expected after install although no chain entry's type is named for
    // it, so one of the chain's installers must put it in.
    for (const int32 serviceId :
         {JInetServiceId::eConfiguration, JInetServiceId::ePersistentStorage, JInetServiceId::eConnectionSpecStore,
          JInetServiceId::eAuthProvider, JInetServiceId::eConnSpecMonitorHost, JInetServiceId::eAddressResolver,
          JInetServiceId::eRegMonitorCoordinator, JInetServiceId::eCredentialsMonitor,
          JInetServiceId::eLinkConnectMonitor}) {
        EXPECT_NE(nullptr, instance.getService(serviceId)) << serviceId;
    }
    // Compared by pointer, which proves the host's object, not the placeholder, reached the
    // instance.
    EXPECT_EQ(wizardProduct, instance.getService(JInetServiceId::eProductConfig));
}

TEST_F(JInetDefaultChainInstallTest, SecondInstallStopsAtThePersistentStorage)
{
    const auto chain = createDefaultChain();
    ASSERT_NE(nullptr, chain);
    JInetInstance instance;
    ASSERT_EQ(QvError::eNoError, instance.install(chain));
    const auto config = instance.getService(JInetServiceId::eConfiguration);
    // The fake factory counts spec stores made; exactly one after the first install is the
    // baseline for the second.
    ASSERT_EQ(1, _factory->specStoresMade);

    // The log is created right before the second install, so only messages from that install are
    // counted.
    QvTestLog log;
    EXPECT_EQ(QvError::eExists, instance.install(chain));
    // The configuration installer found its service and said yes; nothing after the
    // storage ran, so no second store was made and no installer reported a duplicate.
    EXPECT_EQ(config, instance.getService(JInetServiceId::eConfiguration));
    EXPECT_EQ(1, _factory->specStoresMade);
    EXPECT_EQ(0u, log.count(u"already installed"));
}

} // namespace
} // namespace sockets::jinet
