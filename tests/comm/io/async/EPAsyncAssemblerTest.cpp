/*
 * Checks that the async assembler refuses each socket assembly the test gives it.
 * createDeviceStack answers not-implemented for the default device on io system {0, 0} and for the
 * async device on {0, 1}. It answers bad-parameter for the other device types and io systems, and
 * leaves the out pointer empty every time. assemble on a secure assembly also answers
 * not-implemented and hands out no io stack.
 */
#include <gtest/gtest.h>

#include "comm/io/async/EPAsyncAssembler.h"
#include "comm/io/socket/SocketAssembly.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "tests/support/comm/AssembledServices.h"

namespace comm::io::async {
namespace {

TEST(EPAsyncAssemblerTest, ChecksTheAssemblyThenMeetsTheDisabledProvider)
{
    qvtest::AssembledServices records;
    // The services must be assembled first, because the assembler is built from their io stats.
    ASSERT_EQ(qvtest::assembleServices(records), QvError::eNoError);
    EPAsyncAssembler assembler(records.stats->io);
    config::ServerAddresses servers;
    servers.addresses = {QvString(u"gw.test")};
    servers.ports = {443};
    const struct
    {
        net::IoSystem system;
        int32 deviceType;
        int32 code;
    } rows[] = {
        {{0, 0}, socket::kDefaultDevice, QvError::eNotImplemented},
        {{0, 1}, socket::kAsyncDevice, QvError::eNotImplemented},
        {{0, 0}, socket::kUnixDevice, QvError::eBadParameter},
        {{0, 0}, socket::kJInetDevice, QvError::eBadParameter},
        {{1, 0}, socket::kDefaultDevice, QvError::eBadParameter},
        {{0, 2}, socket::kAsyncDevice, QvError::eBadParameter},
    };
    for (const auto& row : rows)
    {
        // The trace names the io system pair and the device type, so a failing row can be told
        // apart in the output.
        SCOPED_TRACE(testing::Message() << row.system.system << "/" << row.system.transport << " type "
                                        << row.deviceType);
        const socket::SocketAssembly assembly(row.system, servers, QvString(), row.deviceType, false);
        std::shared_ptr<stack::DeviceStack> deviceStack;
        EXPECT_EQ(assembler.createDeviceStack(assembly, deviceStack), row.code);
        // Every row, whatever its code, must leave the out pointer null.
        EXPECT_EQ(deviceStack, nullptr);
    }
    std::shared_ptr<stack::IoStack> ioStack;
    // The final argument set to true makes this assembly secure; assemble must still refuse it and
    // leave ioStack null.
    const auto secure = std::make_shared<socket::SocketAssembly>(net::IoSystem{}, servers, QvString(), 0, true);
    EXPECT_EQ(assembler.assemble(secure, ioStack), QvError::eNotImplemented);
    EXPECT_EQ(ioStack, nullptr);
}

} // namespace
} // namespace comm::io::async
