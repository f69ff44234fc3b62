/*
 * Checks small helpers of the socket adapter on their own. These are the tables that turn socket
 * statuses into device read, write and connect statuses, the descriptor that keys a connect
 * listener, and the choice of remote endpoint from configured server addresses. Most checks are
 * table rows that stream their input on failure.
 */
#include <gtest/gtest.h>

#include "comm/io/socket/ConnectListenerDescriptor.h"
#include "comm/io/socket/RemoteEndpoint.h"
#include "comm/io/socket/SocketDescriptor.h"
#include "comm/io/socket/SocketStatusMap.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "tests/support/WideText.h"

namespace comm::io::socket {
namespace {

TEST(SocketStatusMapTest, SocketStatusesBecomeDeviceStatuses)
{
    struct Row { int32 socket; int32 read; int32 write; };
    // No error and 1001 pass through unchanged. A timeout means not ready both ways. An end shuts
    // the read side but is an error on the write side, and a user cancel is the reverse. A
    // connection timeout and 2001 become a plain device error both ways.
    const Row rows[] = {
        {QvError::eNoError, QvError::eNoError, QvError::eNoError},
        {1001, 1001, 1001},
        {QvError::eTimeout, QvDeviceError::eDeviceNotReady, QvDeviceError::eDeviceNotReady},
        {QvError::eEnd, QvDeviceError::eDeviceShutdown, QvDeviceError::eDeviceError},
        {QvError::eUserCanceled, QvDeviceError::eDeviceError, QvDeviceError::eDeviceShutdown},
        {QvDeviceError::eConnectionTimeout, QvDeviceError::eDeviceError, QvDeviceError::eDeviceError},
        {2001, QvDeviceError::eDeviceError, QvDeviceError::eDeviceError},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(deviceStatusOfRead(row.socket), row.read) << row.socket;
        EXPECT_EQ(deviceStatusOfWrite(row.socket), row.write) << row.socket;
    }
}

TEST(SocketStatusMapTest, ConnectFailuresAndClosedDirections)
{
    // A timeout becomes a connection timeout, while 2016 and 2001 both become the plain device
    // error.
    EXPECT_EQ(deviceStatusOfConnectFailure(QvError::eTimeout), QvDeviceError::eConnectionTimeout);
    EXPECT_EQ(deviceStatusOfConnectFailure(2016), QvDeviceError::eDeviceError);
    EXPECT_EQ(deviceStatusOfConnectFailure(2001), QvDeviceError::eDeviceError);

    // Success and not-ready leave a direction open, while shutdown and error close it.
    EXPECT_FALSE(closesDirection(QvError::eNoError));
    EXPECT_FALSE(closesDirection(QvDeviceError::eDeviceNotReady));
    EXPECT_TRUE(closesDirection(QvDeviceError::eDeviceShutdown));
    EXPECT_TRUE(closesDirection(QvDeviceError::eDeviceError));
}

TEST(ConnectListenerDescriptorTest, NamesTheDeviceItServes)
{
    const ConnectListenerDescriptor listener(7);
    // Kind 1 sets it apart from socket descriptors (kind 3) and plain device descriptors (kind 0),
    // as SocketDescriptorTest shows.
    EXPECT_EQ(listener.kind(), 1);
    EXPECT_TRUE(listener.text() == u"fd(7)") << qvtest::utf8(listener.text());
    // The hash is the id itself.
    EXPECT_EQ(listener.hash(), 7u);
    EXPECT_TRUE(listener.equals(ConnectListenerDescriptor(7)));
    EXPECT_FALSE(listener.equals(ConnectListenerDescriptor(8)));
    // Same id, other kinds: a socket descriptor and a plain device descriptor are other keys.
    EXPECT_FALSE(listener.equals(SocketDescriptor(7, kTransportTcp)));
    EXPECT_FALSE(listener.equals(device::DeviceDescriptor(7)));
    // The id is printed as a full 64-bit value: 0x100000001 is 4294967297, not truncated to 1.
    EXPECT_TRUE(ConnectListenerDescriptor(0x100000001LL).text() == u"fd(4294967297)");
}

// Two hosts, each with an IP, and two ports, 443 and 80, shared by the rows below.
config::ServerAddresses twoServers()
{
    config::ServerAddresses servers;
    servers.addresses = {QvString(u"alpha.test"), QvString(u"beta.test")};
    servers.ips = {QvString(u"10.0.0.1"), QvString(u"10.0.0.2")};
    servers.ports = {443, 80};
    return servers;
}

TEST(RemoteEndpointTest, HostAtTheIndexAndAConfiguredPort)
{
    config::ServerAddresses withoutIps = twoServers();
    withoutIps.ips.clear();
    config::ServerAddresses oneIp = twoServers();
    oneIp.ips.pop_back();
    config::ServerAddresses noPorts = twoServers();
    noPorts.ports.clear();

    // Each Row holds a reference, so the named ServerAddresses values it points at are declared
    // before the table.
    struct Row { const config::ServerAddresses& servers; int32 index; uint16 socketPort; const char16_t* text; };
    const config::ServerAddresses servers = twoServers();
    // With no ports configured, the socket port is used as given. With no servers at all, the host
    // becomes 0.0.0.0. Index -1 falls back to index 0, as index 2 does.
    const Row rows[] = {
        {servers, 0, 443, u"10.0.0.1:443"},
        {servers, 1, 80, u"10.0.0.2:80"},
        {servers, 1, 8443, u"10.0.0.2:443"},    // not a configured port: the first one
        {servers, 2, 80, u"10.0.0.1:80"},       // outside the host list: index 0
        {servers, -1, 80, u"10.0.0.1:80"},
        {withoutIps, 1, 443, u"beta.test:443"}, // no IP there: the host text
        {oneIp, 1, 443, u"beta.test:443"},
        {noPorts, 0, 5000, u"10.0.0.1:5000"},
        {config::ServerAddresses(), 0, 7, u"0.0.0.0:7"},
    };
    for (const Row& row : rows)
    {
        const QvString text = remoteEndpointOf(row.servers, row.index, row.socketPort).text();
        EXPECT_TRUE(text == row.text) << qvtest::utf8(text) << " index " << row.index;
    }
}

} // namespace
} // namespace comm::io::socket
