/*
 * Pins the text, kind, hash and equality of plain, socket and connection descriptors and of
 * endpoints. It also checks how server addresses pick a host index and judge usability. Expected
 * hashes are written out from hashBytes, so any change in how fields are combined shows up here.
 */
#include <gtest/gtest.h>

#include "comm/config/ServerAddresses.h"
#include "comm/io/socket/ConnectionDescriptor.h"
#include "runtime/Shared/Strings/QvCRTStrings.h"
#include "tests/support/WideText.h"

namespace comm::io::socket {
namespace {

// Byte hash of a string with seed 0, the building block of the endpoint hashes expected below.
uint32 textHash(const char16_t* text)
{
    const QvString value(text);
    return hashBytes(value.getText(), value.getNumBytes(), 0);
}

TEST(SocketDescriptorTest, TextsOfEveryKind)
{
    struct Row { std::shared_ptr<device::DeviceDescriptor> descriptor; const char16_t* text; int32 kind; };
    // Plain descriptors print id(n), kind 0. Socket descriptors print so(n) with t for TCP or u
    // for UDP, kind 3. Connection descriptors print both endpoints with the transport letter, kind
    // 5: transport 0 gives t, 1 gives u, and a null host prints 0.0.0.0.
    const Row rows[] = {
        {std::make_shared<device::DeviceDescriptor>(5), u"id(5)", 0},
        {std::make_shared<SocketDescriptor>(1, kTransportTcp), u"so(1)t", 3},
        {std::make_shared<SocketDescriptor>(2, kTransportUdp), u"so(2)u", 3},
        {std::make_shared<ConnectionDescriptor>(Endpoint(u"127.0.0.1", 40000), Endpoint(u"127.0.0.2", 443), 0),
         u"so(127.0.0.1:40000,127.0.0.2:443)t", 5},
        {std::make_shared<ConnectionDescriptor>(Endpoint(QvString(), 7), Endpoint(u"::1", 9), 1),
         u"so(0.0.0.0:7,::1:9)u", 5},
    };
    for (const Row& row : rows)
    {
        EXPECT_TRUE(row.descriptor->text() == row.text) << qvtest::utf8(row.descriptor->text());
        EXPECT_EQ(row.descriptor->kind(), row.kind);
    }
}

TEST(SocketDescriptorTest, HashesAndEquality)
{
    const Endpoint local(u"127.0.0.1", 40000);
    const Endpoint remote(u"127.0.0.2", 443);
    // An endpoint hash is (host hash + 629) * 37 + port, computed in wrapping uint32 arithmetic.
    const uint32 hLocal = (textHash(u"127.0.0.1") + 629u) * 37u + 40000u;
    const uint32 hRemote = (textHash(u"127.0.0.2") + 629u) * 37u + 443u;
    EXPECT_EQ(local.hash(), hLocal);
    // The same value expanded: 629 * 37 = 23273, which is why both forms agree.
    EXPECT_EQ(local.hash(), 37u * textHash(u"127.0.0.1") + 23273u + 40000u);
    EXPECT_TRUE(local.text() == u"127.0.0.1:40000");

    const ConnectionDescriptor connection(local, remote, 1);
    // A connection hash folds in the same way: ((local + 629) * 37 + remote) * 37 + transport.
    EXPECT_EQ(connection.hash(), ((hLocal + 629u) * 37u + hRemote) * 37u + 1u);

    EXPECT_TRUE(connection.equals(ConnectionDescriptor(local, remote, 1)));
    EXPECT_FALSE(connection.equals(ConnectionDescriptor(local, remote, 0)));
    EXPECT_FALSE(connection.equals(ConnectionDescriptor(local, Endpoint(u"127.0.0.2", 444), 1)));
    EXPECT_FALSE(connection.equals(SocketDescriptor(0, 1)));

    const SocketDescriptor socket(1, kTransportTcp);
    // The hash is just the id. The transport is left out of the hash but counts for equality.
    EXPECT_EQ(socket.hash(), 1u);
    EXPECT_TRUE(socket.equals(SocketDescriptor(1, kTransportTcp)));
    EXPECT_FALSE(socket.equals(SocketDescriptor(1, kTransportUdp)));
    EXPECT_FALSE(socket.equals(device::DeviceDescriptor(1)));

    // emptyFor returns the same instance on every call for transports 0, 1 and 3, and null for 2.
    for (int32 transport : {0, 1, 3})
    {
        ASSERT_NE(ConnectionDescriptor::emptyFor(transport), nullptr);
        EXPECT_EQ(ConnectionDescriptor::emptyFor(transport)->transport(), transport);
        EXPECT_EQ(ConnectionDescriptor::emptyFor(transport), ConnectionDescriptor::emptyFor(transport));
    }
    EXPECT_EQ(ConnectionDescriptor::emptyFor(2), nullptr);
}

TEST(SocketDescriptorTest, ServerAddressesIndexAndUsability)
{
    struct Row { size_t hosts; size_t names; size_t ports; int32 index; int32 used; bool usable; };
    // indexToUse maps -1 and out-of-range indexes such as 3 and -2 to 0. isUsable fails for an
    // out-of-range index, for a name list that is neither empty nor one per host, for no hosts, or
    // for no ports.
    const Row rows[] = {
        {3, 0, 1, -1, 0, true},  {3, 0, 1, 0, 0, true},   {3, 3, 1, 2, 2, true},
        {3, 0, 1, 3, 0, false},  {3, 0, 1, -2, 0, false}, {3, 2, 1, 0, 0, false},
        {0, 0, 1, -1, 0, false}, {3, 0, 0, -1, 0, false}, {1, 1, 2, 1, 0, false},
    };
    for (const Row& row : rows)
    {
        config::ServerAddresses addresses;
        addresses.addresses.assign(row.hosts, QvString(u"gw.test"));
        addresses.names.assign(row.names, QvString(u"gw"));
        addresses.ports.assign(row.ports, 443);
        // hostIndex is set to the same index, so isUsable judges the index that was passed to
        // indexToUse.
        addresses.hostIndex = row.index;
        EXPECT_EQ(addresses.indexToUse(row.index), row.used) << row.hosts << " hosts, index " << row.index;
        EXPECT_EQ(addresses.isUsable(), row.usable) << row.hosts << " hosts, index " << row.index;
    }
}

} // namespace
} // namespace comm::io::socket
