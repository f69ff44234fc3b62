/*
 * Checks getAddrInfo and getNameInfo, which return WinSock error codes and also set the value that
 * wsaGetLastError reports. Names such as localhost resolve through the system, numeric hosts and
 * services parse without a lookup, hints are validated, and resolver failures become WinSock codes
 * with no results left behind. ScopedAddrInfoLookup swaps in a fake resolver for its lifetime. The
 * fake serves calls from any thread, and when the scope ends the previous resolver comes back, so
 * nested scopes stack.
 */
#include "platform/net/AddressInfo.h"

#include <netdb.h>

#include <cerrno>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/net/WinSockErrors.h"
#include "platform/net/WinSockLastError.h"
#include "tests/platform/net/LoopbackSockets.h"

namespace platform::net {
namespace {

using nettest::ipv4Bytes;

TEST(AddressInfoTest, ResolvesLocalhostFromTheHostsFile) {
  std::vector<AddrInfoEntry> results;
  ASSERT_EQ(0, getAddrInfo("localhost", nullptr, nullptr, results));
  ASSERT_FALSE(results.empty());
  bool sawIpv4Loopback = false;
  for (const AddrInfoEntry& entry : results) {
    EXPECT_TRUE(entry.family == kAfInet || entry.family == kAfInet6);
    // 16 and 28 are the sizes of the IPv4 and IPv6 socket address structures.
    EXPECT_EQ(entry.family == kAfInet ? 16 : 28, entry.addressLength);
    EXPECT_EQ(0, entry.socketType) << "one entry per address, not one per socket type";
    sawIpv4Loopback |= entry.family == kAfInet && entry.address.ipv4() == ipv4Bytes(127, 0, 0, 1);
  }
  EXPECT_TRUE(sawIpv4Loopback);
}

TEST(AddressInfoTest, ParsesNumericHostsOnTheSpot) {
  struct Case {
    const char* text;
    int family;
    int answer;
    int resultFamily;
  } cases[] = {
      {"10.0.0.1", kAfInet, 0, kAfInet},
      {"10.0.0.1", kAfUnspec, 0, kAfInet},
      {"::1", kAfInet6, 0, kAfInet6},
      {"::1", kAfInet, kWsaHostNotFound, 0},
      {"10.0.0.1", kAfInet6, kWsaHostNotFound, 0},
      {"gateway.example", kAfUnspec, kWsaHostNotFound, 0},
      {"10.0.0.1", 99, kWsaEAfNoSupport, 0},
  };
  // With kAiNumericHost, text that does not parse in the requested family fails with
  // kWsaHostNotFound, an unknown family fails with kWsaEAfNoSupport, and kAfUnspec takes the
  // family from the text.
  for (const Case& c : cases) {
    AddrInfoHints hints;
    hints.flags = kAiNumericHost;
    hints.family = c.family;
    std::vector<AddrInfoEntry> results;
    // Clearing the last error first shows that the call itself sets it, to 0 on success.
    wsaSetLastError(0);
    ASSERT_EQ(c.answer, getAddrInfo(c.text, nullptr, &hints, results)) << c.text << " family " << c.family;
    EXPECT_EQ(c.answer, wsaGetLastError()) << c.text;
    if (c.answer == 0) {
      ASSERT_EQ(1u, results.size()) << c.text;
      EXPECT_EQ(c.resultFamily, results[0].family);
    } else {
      EXPECT_TRUE(results.empty());
    }
  }
}

TEST(AddressInfoTest, TranslatesHintsAndService) {
  AddrInfoHints hints;
  hints.flags = kAiNumericHost | kAiNumericServ | kAiPassive;
  hints.family = kAfInet;
  hints.socketType = kSockDgram;
  std::vector<AddrInfoEntry> results;
  ASSERT_EQ(0, getAddrInfo("127.0.0.1", "8443", &hints, results));
  ASSERT_EQ(1u, results.size());
  // The datagram hint brings the UDP protocol, and the numeric service "8443" becomes the port.
  EXPECT_EQ(kSockDgram, results[0].socketType);
  EXPECT_EQ(kIpProtoUdp, results[0].protocol);
  EXPECT_EQ(8443, results[0].address.port());

  // An unknown flag bit makes the hints invalid.
  hints.flags = kAiNumericHost | 0x4000;  // no such flag
  EXPECT_EQ(kWsaEInval, getAddrInfo("127.0.0.1", nullptr, &hints, results));
  hints.flags = kAiNumericHost;
  hints.socketType = 5;
  EXPECT_EQ(kWsaESocktNoSupport, getAddrInfo("127.0.0.1", nullptr, &hints, results));
  hints.socketType = kSockStream;
  hints.flags = kAiNumericHost | kAiNumericServ;
  EXPECT_EQ(kWsaHostNotFound, getAddrInfo("127.0.0.1", "https", &hints, results)) << "not a numeric service";
}

// Each row pairs a resolver failure with its expected WinSock code.
TEST(AddressInfoTest, InjectedLookupAnswersAreTranslated) {
  struct Case {
    int eaiCode;
    int errnoValue;
    // Only EAI_SYSTEM takes its answer from errno, so ENOBUFS maps to 10055; the other rows leave
    // errno at 0.
    int winSockCode;
  } cases[] = {
      {EAI_NONAME, 0, 11001}, {EAI_AGAIN, 0, 11002}, {EAI_FAIL, 0, 11003}, {EAI_MEMORY, 0, 8},
      {EAI_FAMILY, 0, 10047}, {EAI_SERVICE, 0, 10109}, {EAI_BADFLAGS, 0, 10022}, {EAI_SYSTEM, ENOBUFS, 10055},
  };
  for (const Case& c : cases) {
    // A new fake is installed for each row and removed at the end of that iteration.
    ScopedAddrInfoLookup fake([&](const char*, const char*, const AddrInfoHints*, std::vector<AddrInfoEntry>& results) {
      results.push_back(AddrInfoEntry{});  // a failing resolver's half answer must not leak out
      errno = c.errnoValue;
      return c.eaiCode;
    });
    std::vector<AddrInfoEntry> results;
    EXPECT_EQ(c.winSockCode, getAddrInfo("name.invalid", nullptr, nullptr, results)) << c.eaiCode;
    EXPECT_EQ(c.winSockCode, wsaGetLastError());
    // The entry the fake added is gone because the call failed.
    EXPECT_TRUE(results.empty());
  }
}

TEST(AddressInfoTest, InjectedLookupServesNamesOnAnyThreadButNotNumericTexts) {
  std::atomic<int> lookups{0};
  // lookups counts calls, so the test can show that numeric texts never reach the fake.
  ScopedAddrInfoLookup fake([&](const char* node, const char*, const AddrInfoHints*, std::vector<AddrInfoEntry>& results) {
    ++lookups;
    AddrInfoEntry entry;
    entry.family = kAfInet;
    entry.addressLength = 16;
    entry.address = SocketAddress::fromIpv4(ipv4Bytes(10, 1, 2, 3), 0);
    results.push_back(entry);
    return std::string(node) == "gw" ? 0 : EAI_NONAME;
  });
  std::vector<AddrInfoEntry> results;
  // The call from another thread still reaches the fake; results are read only after join.
  std::thread worker([&] { EXPECT_EQ(0, getAddrInfo("gw", nullptr, nullptr, results)); });
  worker.join();
  ASSERT_EQ(1u, results.size());
  EXPECT_EQ(ipv4Bytes(10, 1, 2, 3), results[0].address.ipv4());

  AddrInfoHints numeric;
  numeric.flags = kAiNumericHost;
  EXPECT_EQ(kWsaHostNotFound, getAddrInfo("gw", nullptr, &numeric, results));
  EXPECT_EQ(0, getAddrInfo("192.0.2.1", nullptr, &numeric, results));
  EXPECT_EQ(1, lookups.load());
}

TEST(AddressInfoTest, ScopedLookupRestoresThePreviousOne) {
  std::vector<AddrInfoEntry> results;
  {
    ScopedAddrInfoLookup outer([](const char*, const char*, const AddrInfoHints*, std::vector<AddrInfoEntry>&) { return EAI_AGAIN; });
    {
      ScopedAddrInfoLookup inner([](const char*, const char*, const AddrInfoHints*, std::vector<AddrInfoEntry>&) { return EAI_FAIL; });
      // The inner fake wins while both scopes are alive.
      EXPECT_EQ(kWsaNoRecovery, getAddrInfo("localhost", nullptr, nullptr, results));
    }
    EXPECT_EQ(kWsaTryAgain, getAddrInfo("localhost", nullptr, nullptr, results));
  }
  // With both scopes gone, the real resolver answers for localhost again.
  EXPECT_EQ(0, getAddrInfo("localhost", nullptr, nullptr, results));
}

TEST(AddressInfoTest, NameInfoGivesNumericTexts) {
  std::string host, service;
  ASSERT_EQ(0, getNameInfo(SocketAddress::fromIpv4(ipv4Bytes(192, 0, 2, 33), 8080), &host, &service,
                           kNiNumericHost | kNiNumericServ));
  EXPECT_EQ("192.0.2.33", host);
  EXPECT_EQ("8080", service);

  // Fifteen zero bytes followed by 1 form the IPv6 loopback, which prints in compressed form as
  // "::1".
  SocketAddress::Ipv6Bytes loopback{};
  loopback[15] = 1;
  // A null service pointer asks for the host text only.
  ASSERT_EQ(0, getNameInfo(SocketAddress::fromIpv6(loopback, 443), &host, nullptr, kNiNumericHost));
  EXPECT_EQ("::1", host);

  // A default SocketAddress has no supported family.
  EXPECT_EQ(kWsaEAfNoSupport, getNameInfo(SocketAddress{}, &host, nullptr, kNiNumericHost));
  // The unknown flag 0x100 is rejected, and the failure is also recorded as the last error.
  EXPECT_EQ(kWsaEInval, getNameInfo(SocketAddress::fromIpv4(0, 0), &host, nullptr, 0x100));
  EXPECT_EQ(kWsaEInval, wsaGetLastError());
}

}  // namespace
}  // namespace platform::net
