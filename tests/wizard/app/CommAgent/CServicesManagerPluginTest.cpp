/*
 * Tests the services manager plugin. It answers only its own interface id, and it keeps registered
 * services by interface id without owning them, so a service its owner has dropped is found as a
 * null entry. The interface id test checks the byte layout of an id built from four words, and
 * that ids compare on every byte. The service test runs inside a started plugin application so the
 * free lookup helpers can reach the manager.
 */
#include "wizard/app/CommAgent/CServicesManagerPlugin.h"

#include <gtest/gtest.h>

#include <memory>

#include "wizard/app/CommAgent/CPluginApplication.h"
#include "tests/wizard/app/CommAgent/LoggingServiceStubs.h"
#include "wizard/app/CommAgent/ILoggingService.h"
#include "wizard/app/CommAgent/IPluginControl.h"
#include "wizard/app/CommAgent/IRemoteLoggingService.h"
#include "wizard/app/CommAgent/PluginLookup.h"

namespace services_manager_test {
namespace {

// An empty subclass that gives the test its own concrete logging service type.
class StubLoggingService final : public qvtest::IgnoringLoggingService
{
};

TEST(InterfaceIdTest, WordsAreStoredLittleEndianOneAfterTheOther)
{
    // getBytes exposes the id's sixteen bytes. The checks read the first four bytes as the first
    // word stored low byte first, the fifth byte as the start of the second word, and the last
    // byte.
    const auto& bytes = IPluginControl::kInterfaceId.getBytes();
    EXPECT_EQ(bytes[0], 0x3e);
    EXPECT_EQ(bytes[1], 0x84);
    EXPECT_EQ(bytes[2], 0xfb);
    EXPECT_EQ(bytes[3], 0xed);
    EXPECT_EQ(bytes[4], 0x3c);
    EXPECT_EQ(bytes[15], 0xc1);
    // Building an id from the same four words gives an equal id.
    EXPECT_EQ(IPluginControl::kInterfaceId, (InterfaceId{0xedfb843e, 0x08e4643c, 0xa2437607, 0xc17f1586}));
    // One differing byte makes another id.
    EXPECT_NE(IPluginControl::kInterfaceId, (InterfaceId{0xedfb843e, 0x08e4643c, 0xa2437607, 0xc17f1587}));
}

TEST(CServicesManagerPluginTest, AnswersOnlyItsOwnInterface)
{
    const auto manager = std::make_shared<CServicesManagerPlugin>();
    std::shared_ptr<void> answered;
    ASSERT_TRUE(manager->queryInterface(IServicesManager::kInterfaceId, answered).succeeded());
    // The answer must point at the manager's IServicesManager base, not merely somewhere inside
    // the object.
    EXPECT_EQ(answered.get(), static_cast<IServicesManager*>(manager.get()));
    // Even the IPlugin and IPluginControl ids are refused.
    for (const InterfaceId& id : {IPlugin::kInterfaceId, IPluginControl::kInterfaceId, ILoggingService::kInterfaceId}) {
        EXPECT_EQ(manager->queryInterface(id, answered).getCode(), QvError::eInvalidType);
    }
    EXPECT_FALSE(manager->isProxy());
    EXPECT_EQ(manager->check().getCode(), QvStatus::eYes);
    EXPECT_EQ(manager->getReserved(), 0);
}

TEST(CServicesManagerPluginTest, KeepsServicesByIdWithoutKeepingThemAlive)
{
    CPluginApplication application({.commandLine = u"w.exe", .createLogFileCreator = false});
    ASSERT_TRUE(application.addFactory(CServicesManagerPlugin::makeFactory()).succeeded());
    ASSERT_TRUE(application.startPlugins().succeeded());
    std::shared_ptr<IServicesManager> manager;
    ASSERT_TRUE(getServicesManager(manager).succeeded());

    auto service = std::make_shared<StubLoggingService>();
    ASSERT_TRUE(addService<ILoggingService>(*manager, service).succeeded());
    // Adding the same service under the same id again answers eExists.
    EXPECT_EQ(addService<ILoggingService>(*manager, service).getCode(), QvError::eExists);

    std::shared_ptr<ILoggingService> found;
    // The typed helper is given no manager; it looks the service up by the id of the pointer's
    // interface type.
    ASSERT_TRUE(getService(found).succeeded());
    EXPECT_EQ(found, service);
    std::shared_ptr<void> absent;
    EXPECT_EQ(manager->getService(IRemoteLoggingService::kInterfaceId, absent).getCode(), QvError::eNotFound);
    std::shared_ptr<IRemoteLoggingService> remote;
    EXPECT_EQ(getService(remote).getCode(), QvError::eNotFound);

    found.reset();
    std::weak_ptr<ILoggingService> watched = service;
    service.reset();
    // Dropping the test's two references destroys the service, so the manager holds no strong
    // reference to it.
    EXPECT_TRUE(watched.expired());
    std::shared_ptr<void> gone;
    // The raw lookup still succeeds for an id whose service has expired but hands back a null
    // pointer, while the typed helper below turns that into eNullPointer.
    ASSERT_TRUE(manager->getService(ILoggingService::kInterfaceId, gone).succeeded());
    EXPECT_FALSE(gone);
    EXPECT_EQ(getService(found).getCode(), QvError::eNullPointer);
}

} // namespace
} // namespace services_manager_test
