/*
 * Checks that the jinet io service makes a fail-over adaptor from a server list of two isps, two
 * ips and one port. The adaptor is not initialized when made; after init and connected(1), its
 * agent has two channels with channel 1 current. A second call with the same list makes a separate
 * adaptor rather than handing back the first one.
 */
#include <gtest/gtest.h>

#include "comm/io/ffo/FFOAdaptor.h"
#include "comm/io/jinet/JInetIoService.h"
#include "tests/comm/io/jinet/AssemblerDoubles.h"
#include "tests/support/comm/AssembledServices.h"

namespace comm::io::jinet {
namespace {

// The io service makes a fail-over adaptor for the server list it is given;
// the adaptor waits for its driver (no agent until init).
TEST(JInetIoServiceFfoTest, CreateFfoAdaptorMakesAnAdaptorForTheServerList)
{
    test::CountingSource source;
    qvtest::AssembledServices records;
    ASSERT_EQ(qvtest::assembleServices(records), QvError::eNoError);
    const auto ioService =
        std::make_shared<JInetIoService>(records.config->io, records.stats->io, nullptr, 3, source.source());
    ffo::FFOServerList servers;
    servers.isps = {QvString(u"isp0"), QvString(u"isp1")};
    servers.ips = {QvString(u"127.0.60.20"), QvString(u"127.0.60.21")};
    servers.ports = {443};

    std::shared_ptr<ffo::FFOAdaptor> adaptor;
    ASSERT_EQ(ioService->createFfoAdaptor(servers, ffo::FFOParams(1), adaptor), QvError::eNoError);
    ASSERT_NE(adaptor, nullptr);
    EXPECT_FALSE(adaptor->isInitialized());
    ASSERT_EQ(adaptor->init(), QvError::eNoError);
    ASSERT_EQ(adaptor->connected(1), QvError::eNoError);
    EXPECT_EQ(adaptor->agent()->channels().size(), 2u);
    EXPECT_EQ(adaptor->agent()->currentChannel(), 1);

    std::shared_ptr<ffo::FFOAdaptor> another;
    ASSERT_EQ(ioService->createFfoAdaptor(servers, ffo::FFOParams(1), another), QvError::eNoError);
    EXPECT_NE(another, adaptor);
}

} // namespace
} // namespace comm::io::jinet
