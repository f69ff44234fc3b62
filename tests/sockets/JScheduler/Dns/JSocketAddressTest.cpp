/*
 * Checks the raw bytes JSocketAddress keeps: the family as a little-endian value in bytes 0 and 1,
 * the port in network order in bytes 2 and 3, an IPv4 address in bytes 4 to 7 and an IPv6 address
 * from byte 8. It also checks the length, text form and cleared state.
 */
#include "sockets/JScheduler/JSocketAddress.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jscheduler {
namespace {

using test::ipv4Of;
using test::loopbackIpv6;

std::u16string text(const JSocketAddress& address) { return address.toString().getText(); }

TEST(JSocketAddressTest, Ipv4KeepsTheWindowsLayout)
{
    JSocketAddress address;
    // 0x1F90 is 8080, so the port bytes read 0x1F then 0x90 and the text shows :8080.
    address.setIpv4(ipv4Of(10, 0, 0, 1), 0x1F90);
    const uint8* bytes = address.getAddress().data();
    EXPECT_EQ(2, bytes[0] | (bytes[1] << 8));
    EXPECT_EQ(0x1F, bytes[2]);
    EXPECT_EQ(0x90, bytes[3]);
    EXPECT_EQ(0, std::memcmp(bytes + 4, "\x0a\x00\x00\x01", 4));
    for (std::size_t i = 8; i < platform::net::SocketAddress::kSize; ++i) ASSERT_EQ(0, bytes[i]) << i;

    EXPECT_EQ(2, address.getFamily());
    EXPECT_EQ(8080, address.getPort());
    EXPECT_EQ(16, address.getLength());
    EXPECT_EQ(u"10.0.0.1:8080", text(address));
}

TEST(JSocketAddressTest, Ipv6KeepsTheWindowsLayout)
{
    const Ipv6Address loopback = loopbackIpv6();
    JSocketAddress address;
    address.setIpv4(ipv4Of(10, 0, 0, 1), 80);
    address.setIpv6(loopback, 443);
    const uint8* bytes = address.getAddress().data();
    EXPECT_EQ(23, bytes[0] | (bytes[1] << 8));
    // Setting IPv6 over an IPv4 address zeroes the old IPv4 bytes.
    EXPECT_EQ(0, std::memcmp(bytes + 4, "\0\0\0\0", 4)) << "nothing of the IPv4 address is left";
    EXPECT_EQ(0, std::memcmp(bytes + 8, loopback.data(), loopback.size()));

    EXPECT_EQ(23, address.getFamily());
    EXPECT_EQ(443, address.getPort());
    EXPECT_EQ(28, address.getLength());
    EXPECT_EQ(u"[::1]:443", text(address));
    EXPECT_EQ(loopback, address.getIpv6());
}

TEST(JSocketAddressTest, UnknownFamily)
{
    JSocketAddress address;
    EXPECT_EQ(u"<unknown>", text(address));
    // A default address has no known family and reports a length of 128.
    EXPECT_EQ(128, address.getLength());

    address.setIpv4(ipv4Of(127, 0, 0, 1), 1);
    address.clear();
    EXPECT_EQ(JSocketAddress(), address);
    EXPECT_EQ(0, address.getPort());
    EXPECT_EQ(u"<unknown>", text(address));
}

} // namespace
} // namespace sockets::jscheduler
