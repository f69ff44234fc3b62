/*
 * Checks inetPtonW and inetNtopW. Texts are parsed into bytes, printed back and compared with
 * their canonical form. Non-addresses, unknown families, null pointers and short buffers are
 * refused, and the error is left for wsaGetLastError. Each error check reads the last error right
 * after the call that set it, so the order of calls in a test matters.
 */
#include "platform/net/AddressText.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/net/WinSockErrors.h"
#include "platform/net/WinSockLastError.h"
#include "platform/net/WinSockTypes.h"

namespace platform::net {
namespace {

TEST(AddressTextTest, RoundTripsIpv4AndIpv6Texts) {
  struct Case {
    int family;
    std::u16string text;
    std::u16string canonical;  // what the bytes print as
  } cases[] = {
      {kAfInet, u"127.0.0.1", u"127.0.0.1"},
      {kAfInet, u"255.255.255.255", u"255.255.255.255"},
      {kAfInet, u"0.0.0.0", u"0.0.0.0"},
      {kAfInet6, u"::1", u"::1"},
      {kAfInet6, u"::", u"::"},
      {kAfInet6, u"64:ff9b::192.0.2.33", u"64:ff9b::c000:221"},
      {kAfInet6, u"2001:0DB8:0000:0000:0000:0000:0000:0001", u"2001:db8::1"},
      {kAfInet6, u"fe80::1:2:3:4", u"fe80::1:2:3:4"},
      {kAfInet6, u"::ffff:10.0.0.1", u"::ffff:10.0.0.1"},
  };
  for (const Case& c : cases) {
    std::array<std::uint8_t, 16> bytes{};
    // One 16-byte buffer serves both families, and IPv4 writes only the first four bytes. The text
    // is narrowed character by character for the failure message, which works because these cases
    // are ASCII.
    ASSERT_EQ(1, inetPtonW(c.family, c.text.c_str(), bytes.data())) << std::string(c.text.begin(), c.text.end());
    std::array<char16_t, kAddressTextCapacity> buffer{};
    // On success inetNtopW returns the buffer pointer it was given, not a new one.
    ASSERT_EQ(buffer.data(), inetNtopW(c.family, bytes.data(), buffer.data(), buffer.size()));
    EXPECT_EQ(c.canonical, std::u16string(buffer.data()));
  }
}

TEST(AddressTextTest, GivesNetworkOrderBytes) {
  std::array<std::uint8_t, 4> ipv4{};
  ASSERT_EQ(1, inetPtonW(kAfInet, u"192.0.2.33", ipv4.data()));
  // The bytes come out in text order, most significant octet first, not in host integer order.
  EXPECT_EQ((std::array<std::uint8_t, 4>{192, 0, 2, 33}), ipv4);
}

TEST(AddressTextTest, RefusesTextsThatAreNotAddresses) {
  std::array<std::uint8_t, 16> bytes{};
  // The cases are an empty text, a name, three parts, a part above 255, an IPv6 text, a trailing
  // space and a full-width digit, and each returns 0.
  for (const char16_t* text : {u"", u"localhost", u"10.0.0", u"10.0.0.256", u"::1", u"1.2.3.4 ", u"１.2.3.4"}) {
    EXPECT_EQ(0, inetPtonW(kAfInet, text, bytes.data()));
  }
  for (const char16_t* text : {u"", u"10.0.0.1", u":::1", u"::g", u"1:2:3:4:5:6:7:8:9"}) {
    EXPECT_EQ(0, inetPtonW(kAfInet6, text, bytes.data()));
  }
  // Only an unknown family or a null text gives -1 and sets the last error; a mere non-address
  // gives 0 and sets nothing checked here.
  EXPECT_EQ(-1, inetPtonW(99, u"10.0.0.1", bytes.data()));
  EXPECT_EQ(kWsaEAfNoSupport, wsaGetLastError());
  EXPECT_EQ(-1, inetPtonW(kAfInet, nullptr, bytes.data()));
  EXPECT_EQ(kWsaEFault, wsaGetLastError());
}

TEST(AddressTextTest, NtopRefusesSmallBuffersAndOtherFamilies) {
  const std::array<std::uint8_t, 4> ipv4{192, 168, 100, 200};
  std::array<char16_t, 16> exact{};  // "192.168.100.200" is 15 characters
  // A count of 16 holds the 15 characters plus the terminating NUL. At 15 there is no room for the
  // NUL, so the call fails with kWsaInvalidParameter.
  EXPECT_NE(nullptr, inetNtopW(kAfInet, ipv4.data(), exact.data(), 16));
  EXPECT_EQ(nullptr, inetNtopW(kAfInet, ipv4.data(), exact.data(), 15));
  EXPECT_EQ(kWsaInvalidParameter, wsaGetLastError());
  EXPECT_EQ(nullptr, inetNtopW(kAfInet, ipv4.data(), nullptr, 16));
  EXPECT_EQ(kWsaInvalidParameter, wsaGetLastError());
  // kAfUnspec is refused as an unsupported family even though the bytes and buffer are fine.
  EXPECT_EQ(nullptr, inetNtopW(kAfUnspec, ipv4.data(), exact.data(), 16));
  EXPECT_EQ(kWsaEAfNoSupport, wsaGetLastError());
}

}  // namespace
}  // namespace platform::net
