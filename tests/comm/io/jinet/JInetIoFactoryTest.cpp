/*
 * Tests the factory that builds a jinet assembler from io config and stats, and the io service
 * that holds such a factory on a thread. A factory must get its assembler once through
 * createAssembler before it can assemble, and release drops both the assembler and the scheduler
 * adapter. A missing address config, a missing jinet stats node, or an io system kind other than 0
 * or 3 keeps the assembler from being made. The service starts its factory when installed in a
 * thread harness; on stop it closes its stacks and drops the factory.
 */
#include <gtest/gtest.h>

#include "comm/io/jinet/JInetIoService.h"
#include "comm/io/socket/SocketAssembly.h"
#include "comm/thread/service/IoStackAccess.h"
#include "tests/comm/io/jinet/AssemblerDoubles.h"
#include "tests/support/comm/AssembledServices.h"
#include "tests/support/comm/ThreadHarness.h"

namespace comm::io::jinet {
namespace {

std::shared_ptr<socket::SocketAssembly> gatewayAssembly()
{
    config::ServerAddresses servers;
    servers.addresses = {QvString(u"gw.test")};
    servers.ips = {QvString(u"127.0.55.2")};
    servers.ports = {443};
    return std::make_shared<socket::SocketAssembly>(net::IoSystem{}, servers, QvString(), 0, false);
}

class JInetIoFactoryTest : public ::testing::Test
{
protected:
    // Crypto starts disabled, so no crypto builder is made unless a test turns it on.
    JInetIoFactoryTest() { harness.config()->io.crypto->enabled = 0; }

    std::shared_ptr<JInetIoFactory> makeFactory(std::shared_ptr<socket::JSchedulerAdapter> scheduler = nullptr)
    {
        // The scheduler defaults to null, which leaves the factory to make its own adapter.
        return std::make_shared<JInetIoFactory>(harness.config()->io, harness.stats()->io, std::move(scheduler), 3,
                                                source.source());
    }

    qvtest::ThreadHarness harness;
    test::CountingSource source;
};

TEST_F(JInetIoFactoryTest, MakesItsAssemblerOnceAndOnlyFromACompleteSetup)
{
    const auto factory = makeFactory();
    std::shared_ptr<stack::IoStack> ioStack;
    // Before createAssembler, both assemble and the base class createAssembler fail the
    // precondition.
    EXPECT_EQ(factory->assemble(gatewayAssembly(), ioStack), QvError::ePreconditionFailed);
    EXPECT_EQ(factory->service::AbstractIoFactory::createAssembler(), QvError::ePreconditionFailed);
    ASSERT_EQ(factory->createAssembler(), QvError::eNoError);
    EXPECT_NE(factory->assembler(), nullptr);
    EXPECT_NE(factory->schedulerAdapter(), nullptr) << "made on first use";
    // The derived createAssembler works only once, while the base one succeeds once an assembler
    // exists.
    EXPECT_EQ(factory->createAssembler(), QvError::ePreconditionFailed);
    EXPECT_EQ(factory->service::AbstractIoFactory::createAssembler(), QvError::eNoError);
    EXPECT_EQ(factory->reloadCertificates(), QvError::eNoError) << "nothing to reload without crypto";

    // release clears both the assembler and the adapter, after which assemble fails again.
    EXPECT_EQ(factory->release(), QvError::eNoError);
    EXPECT_EQ(factory->assembler(), nullptr);
    EXPECT_EQ(factory->schedulerAdapter(), nullptr);
    EXPECT_EQ(factory->assemble(gatewayAssembly(), ioStack), QvError::ePreconditionFailed);

    // Copies lacking the address config or the jinet stats node each keep createAssembler from
    // succeeding.
    IoConfigs incompleteConfig = harness.config()->io;
    incompleteConfig.address.reset();
    stats::IoStats incompleteStats = harness.stats()->io;
    incompleteStats.jinet = nullptr;
    JInetIoFactory withoutAddress(incompleteConfig, harness.stats()->io, nullptr, 3);
    JInetIoFactory withoutJInetNode(harness.config()->io, incompleteStats, nullptr, 3);
    EXPECT_EQ(withoutAddress.createAssembler(), QvError::ePreconditionFailed);
    EXPECT_EQ(withoutJInetNode.createAssembler(), QvError::ePreconditionFailed);
}

TEST_F(JInetIoFactoryTest, BuildsOnlyForTheSocketLibrarysIoKinds)
{
    const auto scheduler =
        std::make_shared<socket::JSchedulerAdapter>(std::make_shared<sockets::jscheduler::JScheduler>());
    for (const int32 kind : {0, 1, 2, 3})
    {
        SCOPED_TRACE(kind);
        harness.config()->io.network->system = kind;
        const auto factory = makeFactory(scheduler);
        // Kinds 0 and 3 build an assembler; kinds 1 and 2 give eVerifyFailed, and no assembler is
        // kept.
        const bool socketLibrary = kind == 0 || kind == 3;
        EXPECT_EQ(factory->createAssembler(), socketLibrary ? QvError::eNoError : QvError::eVerifyFailed);
        EXPECT_EQ(factory->assembler() != nullptr, socketLibrary);
        EXPECT_EQ(factory->schedulerAdapter(), scheduler) << "a given adapter is used";
    }
}

TEST_F(JInetIoFactoryTest, RegisteringAssemblerBuildsCryptoWhenAskedFor)
{
    const struct
    {
        uint8 enabled;
        uint8 integrated;
        int32 code;
    } rows[] = {{0, 0, QvError::eNoError}, {1, 1, QvError::eNoError}, {1, 0, QvError::eNoError}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << int(row.enabled) << int(row.integrated));
        harness.config()->io.crypto->enabled = row.enabled;
        harness.config()->io.crypto->integrated = row.integrated;
        const auto factory = makeFactory();
        EXPECT_EQ(factory->createAssembler(), row.code);
        EXPECT_EQ(factory->assembler() != nullptr, row.code == QvError::eNoError) << "kept only when registered";
        EXPECT_EQ(factory->cryptoBuilder() != nullptr, row.enabled && !row.integrated);
    }
}

// The io service of the thread assembles through its factory and closes what it
// holds on stop.
TEST(JInetIoServiceTest, StartsWithItsAssemblerAndClosesEveryConnectionOnStop)
{
    test::CountingSource source;
    qvtest::AssembledServices records;
    ASSERT_EQ(qvtest::assembleServices(records), QvError::eNoError);
    records.config->io.crypto->enabled = 0;
    // Crypto is off for the service, and its assemble fails until the service is started.
    const auto ioService =
        std::make_shared<JInetIoService>(records.config->io, records.stats->io, nullptr, 3, source.source());
    std::shared_ptr<stack::IoStack> ioStack;
    EXPECT_EQ(ioService->assemble(gatewayAssembly(), ioStack), QvError::ePreconditionFailed) << "before start";
    // Installing the service in a thread harness starts it and makes the factory's assembler.
    qvtest::ThreadHarness ioThread(1000000, {nullptr, nullptr, ioService});
    ASSERT_TRUE(ioThread.ready()) << "installing the service starts it";
    ASSERT_NE(ioService->jinetFactory()->assembler(), nullptr);
    std::shared_ptr<stack::IoStack> first, second;
    // One stack comes through the thread-level assembleIoStack and one through the service; both
    // use the same servers, so one provider request serves them.
    ASSERT_EQ(comm::thread::service::assembleIoStack(gatewayAssembly(), first), QvError::eNoError);
    ASSERT_EQ(ioService->assemble(gatewayAssembly(), second), QvError::eNoError);
    std::vector<std::shared_ptr<stack::IoStack>> listed;
    // Listing under 3, the id given to the service, returns both stacks.
    ASSERT_EQ(ioService->listStacks(3, listed), QvError::eNoError);
    EXPECT_EQ(listed.size(), 2u);
    EXPECT_EQ(source.requests.size(), 1u);

    // stop closes both stacks and drops the factory, so a later start fails the precondition.
    EXPECT_EQ(ioService->stop(), QvError::eNoError);
    EXPECT_EQ(first->getState(), stack::IoStack::kClosed);
    EXPECT_EQ(second->getState(), stack::IoStack::kClosed);
    EXPECT_EQ(ioService->jinetFactory(), nullptr);
    EXPECT_EQ(ioService->start(), QvError::ePreconditionFailed) << "the factory went with stop";
    ioThread.advanceMilliseconds(1);
}

} // namespace
} // namespace comm::io::jinet
