/*
 * Tests the socket assembly. It covers checkAssembly's verdict on an assembly's type and
 * addresses, the copy taken from an interface reference, and the hash and equality functors that
 * key a cache on a server set. Results are compared as raw codes, with 2000 the success code used
 * throughout these tests.
 */
#include "comm/io/socket/SocketAssembly.h"

#include "comm/io/socket/ServerSet.h"
#include "runtime/Shared/Strings/QvCRTStrings.h"

#include <gtest/gtest.h>

namespace comm::io::socket {
namespace {

config::ServerAddresses gatewayAddresses()
{
    config::ServerAddresses addresses;
    addresses.addresses = {u"gw.test"};
    addresses.ips = {u"127.0.0.2"};
    addresses.ports = {443};
    return addresses;
}

// A socket assembly of another type, to check the type test.
class OtherAssembly : public SocketAssembly
{
public:
    using SocketAssembly::SocketAssembly;
    // Any type other than 0, which a plain SocketAssembly reports, is refused with 2005 below.
    int32 assemblyType() const override { return 1; }
};

TEST(SocketAssemblyTest, CheckRefusesOtherTypesAndAssembliesWithNothingToConnectTo)
{
    config::ServerAddresses unusable = gatewayAddresses();
    // Without ports the addresses are unusable, matching the usability table in
    // SocketDescriptorTest.
    unusable.ports.clear();
    struct Row { const char* what; config::ServerAddresses addresses; const char16_t* name; int32 answer; };
    // Usable addresses pass. Unusable ones still pass when the assembly has a name, and fail with
    // 2007 only when the name is empty.
    const Row rows[] = {
        {"usable addresses", gatewayAddresses(), u"", 2000},
        {"unusable addresses with a name", unusable, u"gateway", 2000},
        {"unusable addresses and no name", unusable, u"", 2007},
    };
    for (const Row& row : rows)
        EXPECT_EQ(checkAssembly(SocketAssembly({}, row.addresses, row.name, kDefaultDevice, false)), row.answer)
            << row.what;
    EXPECT_EQ(checkAssembly(OtherAssembly({}, gatewayAddresses(), u"", kDefaultDevice, false)), 2005);
}

TEST(SocketAssemblyTest, CopiesAreDeepAndKeepTheHostIndex)
{
    config::ServerAddresses addresses = gatewayAddresses();
    addresses.hostIndex = 0;
    SocketAssembly original({0, net::IoSystem::kUdp}, addresses, u"gateway", kJInetDevice, true);
    // Casting to the interface selects the copy from ISocketAssembly. Calling setSecure on the
    // original afterwards shows the copy keeps its own state.
    const SocketAssembly copy(static_cast<const ISocketAssembly&>(original));
    original.setSecure(false);
    EXPECT_EQ(copy.serverAddresses().hostIndex, 0);
    EXPECT_TRUE(copy.serverAddresses().ips.at(0) == u"127.0.0.2");
    EXPECT_EQ(copy.ioSystem(), (net::IoSystem{0, net::IoSystem::kUdp}));
    EXPECT_TRUE(copy.name() == u"gateway");
    EXPECT_EQ(copy.ioDeviceType(), kJInetDevice);
    EXPECT_TRUE(copy.isSecure());
    // The owner is not carried over to the copy.
    EXPECT_EQ(copy.owner(), nullptr);
    EXPECT_EQ(copy.assemblyType(), 0);
}

TEST(SocketAssemblyTest, ServerSetsKeyTheProviderCacheWithoutTheHostIndex)
{
    config::ServerAddresses set = gatewayAddresses();
    const QvString firstIp(u"127.0.0.2");
    const uint32 entries = 3;
    // One address, one IP and one port count as 3 entries. So the hash is ((3 * 256 + 443) * 256)
    // = 310016, XORed with the byte hash of the first IP.
    EXPECT_EQ(ServerSetHash{}(set), ((entries * 256u + 443u) * 256u) ^ hashBytes(firstIp.getText(), firstIp.getNumBytes(), 0));
    config::ServerAddresses bare;
    bare.addresses = {u"a", u"b"};
    EXPECT_EQ(ServerSetHash{}(bare), 2u) << "no ports, no IPs: the entry count";

    config::ServerAddresses other = set;
    other.hostIndex = 0;
    // The host index enters neither equality nor the hash. Ports and names do enter equality, as
    // the next checks show.
    EXPECT_TRUE(ServerSetEqual{}(set, other)) << "the host index is the assembly's";
    EXPECT_EQ(ServerSetHash{}(set), ServerSetHash{}(other));
    other.ports = {444};
    EXPECT_FALSE(ServerSetEqual{}(set, other));
    other = set;
    other.names = {u"gw"};
    EXPECT_FALSE(ServerSetEqual{}(set, other));
}

} // namespace
} // namespace comm::io::socket
