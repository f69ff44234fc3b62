#include "platform/net/HostAddresses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/ScopedSeam.h"

namespace platform::net {
namespace {

// Packs the four octets in memory order, which gives the stored network-order value whatever the
// host's byte order is.
std::uint32_t ipv4Of(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    const std::uint8_t bytes[4] = {a, b, c, d};
    std::uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Serves the addresses for one test.
class ScopedHostAddresses : public qvtest::ScopedSeam<HostAddressSource>
{
public:
    explicit ScopedHostAddresses(HostAddressSource source)
        : ScopedSeam(&setHostAddressSourceForTesting, std::move(source))
    {
    }
};

HostAddressSource serving(std::vector<SocketAddress> addresses, std::uint32_t error = 0)
{
    // The list and error are captured by value, so each call hands out the same copy.
    return [addresses, error](std::vector<SocketAddress>& out) {
        out = addresses;
        return error;
    };
}

TEST(HostAddressesTest, TheMachinesAddressesIncludeLoopback)
{
    std::vector<SocketAddress> addresses;
    // Real machine: every address is IPv4 or IPv6 with port 0, and at least one is IPv4 loopback.
    ASSERT_EQ(getHostAddresses(addresses), 0u);
    bool loopback = false;
    for (const SocketAddress& address : addresses) {
        EXPECT_TRUE(address.family() == kAfInet || address.family() == kAfInet6);
        EXPECT_EQ(address.port(), 0);
        loopback = loopback || (address.family() == kAfInet && isIpv4Loopback(address.ipv4()));
    }
    EXPECT_TRUE(loopback);
}

TEST(HostAddressesTest, ThePrimaryAddressIsTheFirstIpv4OutsideLoopback)
{
    SocketAddress::Ipv6Bytes ipv6{};
    ipv6[15] = 1;
    struct Case
    {
        const char* name;
        std::vector<SocketAddress> addresses;
        std::uint32_t error;
        std::uint32_t primary;
    };
    const std::vector<Case> cases = {
        {"first outside loopback",
         {SocketAddress::fromIpv4(ipv4Of(127, 0, 1, 1), 0), SocketAddress::fromIpv6(ipv6, 0),
          SocketAddress::fromIpv4(ipv4Of(10, 9, 8, 7), 0), SocketAddress::fromIpv4(ipv4Of(192, 168, 0, 2), 0)},
         0,
         ipv4Of(10, 9, 8, 7)},
        {"loopback only", {SocketAddress::fromIpv4(ipv4Of(127, 0, 0, 1), 0)}, 0, ipv4Of(127, 0, 0, 1)},
        {"source fails", {SocketAddress::fromIpv4(ipv4Of(10, 0, 0, 1), 0)}, 5, ipv4Of(127, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        ScopedHostAddresses source(serving(c.addresses, c.error));
        EXPECT_EQ(primaryIpv4Address(), c.primary) << c.name;
        // Starting with one element shows both outcomes: success replaces the contents with the
        // source's list, while failure keeps the single element.
        std::vector<SocketAddress> addresses = {SocketAddress()};
        EXPECT_EQ(getHostAddresses(addresses), c.error) << c.name;
        EXPECT_EQ(addresses.size(), c.error == 0 ? c.addresses.size() : 1u) << c.name;
    }
}

}  // namespace
}  // namespace platform::net
