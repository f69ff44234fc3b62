/*
 * Checks the io service, which owns a stack registry and an io factory. Before start, the registry
 * and factory calls are refused with 2021, and setFactory accepts a single non-null factory. start
 * brings up the registry, and stop closes the registered stacks and gives up both the registry and
 * the factory. The thread::service access functions reach the service installed in a thread
 * harness and return its answers. ScriptedFactory returns a code and a stack set by the test and
 * counts its calls, and makeStack builds an unopened io stack over a scripted buffered device.
 */
#include "comm/io/service/IoService.h"

#include <gtest/gtest.h>

#include "comm/io/device/BufferedDevice.h"
#include "comm/io/device/DeviceStats.h"
#include "comm/stats/StatsTree.h"
#include "comm/thread/service/IoStackAccess.h"
#include "tests/support/comm/ScriptedDevice.h"
#include "tests/support/comm/ThreadHarness.h"

namespace comm::io::service {
namespace {

// Answers what it is told and counts the calls.
class ScriptedFactory : public IIoFactory
{
public:
    // Ignores the assembly and hands back the preset stack, which stays null unless a test sets
    // it.
    int32 assemble(const std::shared_ptr<IIoAssembly>&, std::shared_ptr<stack::IoStack>& out) override
    {
        ++assembles;
        out = stack;
        return code;
    }
    int32 reloadCertificates() override
    {
        ++reloads;
        return code;
    }

    // Returned by both methods; InstalledIoServiceTest changes it for each row.
    int32 code = 2000;
    int32 assembles = 0;
    int32 reloads = 0;
    std::shared_ptr<stack::IoStack> stack;
};

// The stack is not opened here, so the test can open it once the service is installed on the
// harness thread.
std::shared_ptr<stack::IoStack> makeStack(int64 id, const std::shared_ptr<comm::stats::IStatsNode>& statsParent)
{
    auto device = std::make_shared<device::BufferedDevice>(
        std::make_shared<qvtest::ScriptedDevice>(id), std::make_shared<stats::DeviceStatsProvider>(id, statsParent), 4, 64);
    std::shared_ptr<stack::DeviceStack> deviceStack;
    std::shared_ptr<stack::IoStack> ioStack;
    EXPECT_EQ(comm::stack::createStack(deviceStack, device), 2000);
    EXPECT_EQ(stack::IoStack::create(deviceStack, ioStack), 2000);
    return ioStack;
}

TEST(IoServiceTest, RegistryAndFactoryNeedStartAndAFactory)
{
    IoService service;
    const auto key = std::make_shared<device::DeviceDescriptor>(1);
    std::shared_ptr<stack::IoStack> found;
    std::vector<std::shared_ptr<stack::IoStack>> listed;
    // Without start, every registry and factory call is refused with 2021, whatever its arguments.
    EXPECT_EQ(service.registerStack(key, nullptr), 2021);
    EXPECT_EQ(service.registerStackKeys(nullptr), 2021);
    EXPECT_EQ(service.unregisterKey(key), 2021);
    EXPECT_EQ(service.unregisterStack(nullptr), 2021);
    EXPECT_EQ(service.listStacks(3, listed), 2021);
    EXPECT_EQ(service.findStack(key, found), 2021);
    EXPECT_EQ(service.assemble(nullptr, found), 2021);
    EXPECT_EQ(service.reloadCertificates(), 2021);
    std::shared_ptr<comm::io::ffo::FFOAdaptor> adaptor;
    // createFfoAdaptor answers 2018 and leaves the out pointer null.
    EXPECT_EQ(service.createFfoAdaptor({}, comm::io::ffo::FFOParams(1), adaptor), 2018);
    EXPECT_EQ(adaptor, nullptr);
    EXPECT_EQ(service.logStats(nullptr), 2002);

    EXPECT_EQ(service.setFactory(nullptr), 2002);
    EXPECT_EQ(service.setFactory(std::make_shared<ScriptedFactory>()), 2000);
    // A second factory is refused with 2009 and the first one stays.
    EXPECT_EQ(service.setFactory(std::make_shared<ScriptedFactory>()), 2009);

    ASSERT_EQ(service.start(), 2000);
    // After start the registry exists but is empty: a miss answers 2008 with a null result, and
    // listing a kind that has no stacks also answers 2008.
    EXPECT_EQ(service.findStack(key, found), 2008);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(service.listStacks(3, listed), 2008);
    EXPECT_EQ(service.stop(), 2000);
    EXPECT_EQ(service.findStack(key, found), 2021) << "the registry goes with stop";
    EXPECT_EQ(service.assemble(nullptr, found), 2021) << "and so does the factory";
}

TEST(IoServiceTest, AccessFunctionsNeedAnIoService)
{
    qvtest::ThreadHarness harness;
    ASSERT_TRUE(harness.ready());
    std::shared_ptr<stack::IoStack> out;
    // The default harness installs no io service, so both access functions answer 2007.
    EXPECT_EQ(thread::service::assembleIoStack(nullptr, out), 2007);
    EXPECT_EQ(thread::service::reloadIoCertificates(), 2007);
}

// The io service installed as the test thread's service 5.
class InstalledIoServiceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.ready());
        // The factory is set before start, because start followed by stop is what the tests use to
        // check that both go away together.
        ASSERT_EQ(service->setFactory(factory), 2000);
        ASSERT_EQ(service->start(), 2000);
    }
    void TearDown() override
    {
        service->stop();
        harness.runOnce();
    }

    std::shared_ptr<IoService> service = std::make_shared<IoService>();
    std::shared_ptr<ScriptedFactory> factory = std::make_shared<ScriptedFactory>();
    qvtest::ThreadHarness harness{1000000, {nullptr, nullptr, service}};
    std::shared_ptr<comm::stats::IStatsNode> statsParent = std::make_shared<comm::stats::StatsNode<device::DeviceStats>>(
        QvString(u"device"), std::make_shared<device::DeviceStats>());
};

TEST_F(InstalledIoServiceTest, AccessFunctionsPassTheServiceAnswerOn)
{
    struct Row { int32 factoryCode; int32 answer; };
    // The factory codes 2000 and 1001 both come back as 2000, while 2010 is passed on unchanged,
    // so the answer is not always the factory's code.
    for (const Row row : {Row{2000, 2000}, Row{1001, 2000}, Row{2010, 2010}})
    {
        factory->code = row.factoryCode;
        std::shared_ptr<stack::IoStack> out;
        EXPECT_EQ(thread::service::assembleIoStack(nullptr, out), row.answer) << row.factoryCode;
        EXPECT_EQ(thread::service::reloadIoCertificates(), row.answer) << row.factoryCode;
    }
    // Each of the three rows calls assemble and reload once through the access functions.
    EXPECT_EQ(factory->assembles, 3);
    EXPECT_EQ(factory->reloads, 3);
}

TEST_F(InstalledIoServiceTest, OpenStacksAreFoundAndStopClosesThem)
{
    const auto first = makeStack(7, statsParent);
    const auto second = makeStack(8, statsParent);
    ASSERT_EQ(first->open(), 2000);
    ASSERT_EQ(second->open(), 2000);
    // runOnce lets both opens complete on the harness thread, after which the installed service
    // finds the stacks by their device ids.
    harness.runOnce();

    std::shared_ptr<stack::IoStack> found;
    EXPECT_EQ(thread::service::findIoStack(std::make_shared<device::DeviceDescriptor>(8), found), 2000);
    EXPECT_EQ(found, second);
    std::vector<std::shared_ptr<stack::IoStack>> listed;
    // Both stacks carry a key of the device descriptor kind, so listing that kind gives two.
    EXPECT_EQ(service->listStacks(device::DeviceDescriptor::kDeviceKind, listed), 2000);
    EXPECT_EQ(listed.size(), 2u);

    // stop closes every registered stack before dropping the registry, which the 2021 from
    // findStack then shows.
    EXPECT_EQ(service->stop(), 2000);
    EXPECT_EQ(first->getState(), stack::IoStack::kClosed);
    EXPECT_EQ(second->getState(), stack::IoStack::kClosed);
    EXPECT_EQ(service->findStack(std::make_shared<device::DeviceDescriptor>(8), found), 2021);
}

} // namespace
} // namespace comm::io::service
