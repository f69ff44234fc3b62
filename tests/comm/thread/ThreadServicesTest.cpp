/*
 * Tests the per-thread registry of thread services. A set installed with setThreadServices is seen
 * only on the installing thread, and the free getService, setService, getConfigRoot and
 * getStatsRoot reach services through it by index. With no set, or no service at an index, the
 * free functions report eNotInitialized. ThreadServicesReset clears the slot at the end of each
 * test that installs a set, so later tests on the same thread start without services.
 */
#include "comm/thread/service/ThreadServices.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "comm/config/ConfigTree.h"
#include "comm/thread/service/NodeHolderService.h"

namespace comm::thread::service {
namespace {

// Map by index; a missing index gives eNoError with a null service, and the free functions turn
// that into eNotInitialized.
class MapThreadServices : public IThreadServices
{
public:
    int32 getService(int32 index, std::shared_ptr<IThreadService>& out) const override
    {
        const auto found = services.find(index);
        out = found == services.end() ? nullptr : found->second;
        return QvError::eNoError;
    }
    int32 setService(int32 index, std::shared_ptr<IThreadService> service) override
    {
        services[index] = std::move(service);
        return QvError::eNoError;
    }
    std::shared_ptr<comm::thread::ILockable> lockable() const override { return nullptr; }
    std::shared_ptr<comm::time::ITimeProvider> timeProvider() const override { return nullptr; }

    std::map<int32, std::shared_ptr<IThreadService>> services;
};

// Carries no behaviour; only its identity is compared.
class MarkerThreadService : public IThreadService
{
};

// Leaves the calling thread without services whatever a test installed.
struct ThreadServicesReset
{
    ~ThreadServicesReset() { setThreadServices(nullptr); }
};

TEST(ThreadServicesTest, AThreadWithoutServicesGetsNotInitialized)
{
    // Holds only if no earlier test left services on this thread, which the resets ensure.
    EXPECT_FALSE(getThreadServices());
    std::shared_ptr<MarkerThreadService> service;
    EXPECT_EQ(getService(kSchedulingService, nullptr, service), QvError::eNotInitialized);
    EXPECT_EQ(setService(kSchedulingService, nullptr, std::make_shared<MarkerThreadService>()),
              QvError::eNotInitialized);
}

TEST(ThreadServicesTest, ServicesAreFoundOnTheirOwnThreadOnly)
{
    ThreadServicesReset reset;
    auto services = std::make_shared<MapThreadServices>();
    ASSERT_EQ(setThreadServices(services), QvError::eNoError);
    EXPECT_EQ(getThreadServices(), services);

    std::shared_ptr<MarkerThreadService> service;
    EXPECT_EQ(getService(kQueuesService, nullptr, service), QvError::eNotInitialized);
    auto marker = std::make_shared<MarkerThreadService>();
    ASSERT_EQ(setService(kQueuesService, nullptr, marker), QvError::eNoError);
    EXPECT_EQ(getService(kQueuesService, nullptr, service), QvError::eNoError);
    EXPECT_EQ(service, marker);

    bool otherHasServices = true;
    // A new thread starts with no services, so the set is held per thread.
    std::thread other([&] { otherHasServices = static_cast<bool>(getThreadServices()); });
    other.join();
    EXPECT_FALSE(otherHasServices);
}

TEST(ThreadServicesTest, ExchangeLeavesAnUnexpectedSetInPlace)
{
    ThreadServicesReset reset;
    auto installed = std::make_shared<MapThreadServices>();
    auto expected = std::make_shared<MapThreadServices>();
    auto next = std::make_shared<MapThreadServices>();
    setThreadServices(installed);
    // The expected set is not the installed one, so nothing changes, yet the call still returns
    // eNoError.
    EXPECT_EQ(exchangeThreadServices(next, expected), QvError::eNoError);
    EXPECT_EQ(getThreadServices(), installed);
    EXPECT_EQ(exchangeThreadServices(next, installed), QvError::eNoError);
    EXPECT_EQ(getThreadServices(), next);
}

TEST(ThreadServicesTest, ConfigRootComesFromTheThreadsHolderService)
{
    ThreadServicesReset reset;
    std::shared_ptr<config::IConfigNode> root;
    EXPECT_EQ(getConfigRoot(root), QvError::eNotInitialized);

    auto tree = std::make_shared<config::ConfigNode<config::NilConfig>>(QvString(u"root"), nullptr);
    ASSERT_TRUE(config::addNode(*tree, QvString(u"threads")).succeeded());
    auto services = std::make_shared<MapThreadServices>();
    setThreadServices(services);
    // The set alone is not enough: the root comes from the service at kConfigurationService.
    EXPECT_EQ(getConfigRoot(root), QvError::eNotInitialized);
    auto holder = std::make_shared<ConfigHolderService>(tree);
    // Installed through the set directly, not through the free setService.
    services->setService(kConfigurationService, holder);
    ASSERT_EQ(getConfigRoot(root), QvError::eNoError);
    EXPECT_EQ(root, tree);
    EXPECT_NE(holder->find(QvString(u"threads")), nullptr);
    std::shared_ptr<stats::IStatsNode> statsRoot;
    // Only a configuration service is installed, so the stats root stays unavailable.
    EXPECT_EQ(getStatsRoot(statsRoot), QvError::eNotInitialized);
}

} // namespace
} // namespace comm::thread::service
