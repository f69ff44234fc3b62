/*
 * Tests TcpConnectionTable against fixture copies of the kernel's tcp and tcp6 tables, against
 * hand-written lines and against the live table. Rows are compared as text built by endpointText,
 * so an address is easy to read in a failing expectation.
 */
#include "platform/net/TcpConnectionTable.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <string>

#include "platform/net/AddressText.h"
#include "tests/platform/net/LoopbackSockets.h"

namespace platform::net {
namespace {

// Fixtures are found under QV_TEST_SOURCE_DIR, or under the working directory when that variable
// is not set.
std::string fixturePath(const char* name) {
  const char* sourceDir = std::getenv("QV_TEST_SOURCE_DIR");
  return std::string(sourceDir != nullptr ? sourceDir : ".") + "/tests/platform/net/data/" + name;
}

// Formats a row endpoint as "a.b.c.d:port" or "[v6]:port" through inetNtopW. The UTF-16 result is
// narrowed one code unit at a time, which holds for the ASCII text of an address.
std::string endpointText(const SocketAddress& address) {
  std::array<char16_t, kAddressTextCapacity> buffer{};
  const std::uint32_t ipv4 = address.ipv4();
  const SocketAddress::Ipv6Bytes ipv6 = address.ipv6();
  const bool isIpv4 = address.family() == kAfInet;
  inetNtopW(address.family(), isIpv4 ? static_cast<const void*>(&ipv4) : ipv6.data(), buffer.data(), buffer.size());
  const std::u16string text(buffer.data());
  return (isIpv4 ? "" : "[") + std::string(text.begin(), text.end()) + (isIpv4 ? ":" : "]:") +
         std::to_string(address.port());
}

TEST(TcpConnectionTableTest, ReadsTheFixtureTables) {
  // The fixture addresses are hex words in the byte order of the machine that wrote them, so a
  // big-endian host would read them reversed.
  if constexpr (std::endian::native != std::endian::little) {
    GTEST_SKIP() << "the fixtures hold words in little-endian order, as such a machine writes them";
  }
  std::vector<TcpConnectionRow> rows;
  ASSERT_TRUE(TcpConnectionTable::readFiles(fixturePath("tcp"), fixturePath("tcp6"), rows));
  struct Expected {
    const char* local;
    const char* remote;
    TcpConnectionState state;
  } expected[] = {
      {"127.0.0.1:3306", "0.0.0.0:0", TcpConnectionState::Listen},
      {"192.168.1.20:51000", "10.0.0.5:8080", TcpConnectionState::Established},
      {"192.168.1.20:51001", "10.0.0.6:443", TcpConnectionState::TimeWait},
      {"192.168.1.20:51002", "10.0.0.7:1080", TcpConnectionState::SynSent},
      {"192.168.1.20:51003", "10.0.0.8:25", TcpConnectionState::CloseWait},
      {"127.0.0.1:51004", "127.0.0.1:3306", TcpConnectionState::Closing},
      {"[::1]:8080", "[::]:0", TcpConnectionState::Listen},
      {"[2001:db8::2]:54321", "[2001:db8::1]:443", TcpConnectionState::Established},
      {"[::ffff:192.168.1.20]:54322", "[::ffff:10.0.0.5]:80", TcpConnectionState::LastAck},
  };
  ASSERT_EQ(std::size(expected), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(expected[i].local, endpointText(rows[i].local)) << i;
    EXPECT_EQ(expected[i].remote, endpointText(rows[i].remote)) << i;
    EXPECT_EQ(expected[i].state, rows[i].state) << i;
  }
}

TEST(TcpConnectionTableTest, MissingTablesAndBadLines) {
  std::vector<TcpConnectionRow> rows(3);
  // A missing IPv4 table fails the whole read and leaves rows empty, even though it held 3 entries
  // before.
  EXPECT_FALSE(TcpConnectionTable::readFiles(fixturePath("no-such-table"), fixturePath("tcp6"), rows));
  EXPECT_TRUE(rows.empty());
  // A machine without IPv6 has no tcp6 table.
  EXPECT_TRUE(TcpConnectionTable::readFiles(fixturePath("tcp"), fixturePath("no-such-table"), rows));
  // A missing tcp6 table is not an error, and only the 6 IPv4 rows of the fixture are read.
  EXPECT_EQ(6u, rows.size());

  rows.clear();
  const char* lines =
      "   0: 0100007F:0CEA 00000000:0000 0A\n"       // minimal but whole
      "   1: 0100007F:0CEA 00000000:0000 0D\n"       // unknown state
      "   2: 0100007F0CEA 00000000:0000 0A\n"        // no colon
      "   3: 0100007F:CEA 00000000:0000 0A\n"        // short port
      "   4: 00000000000000000000000001000000:1F90 00000000000000000000000000000000:0000 0A\n"  // IPv6 in the IPv4 table
      "   5: 0100007G:0CEA 00000000:0000 0A\n"       // not hex
      "0100007F:0CEA 00000000:0000 0A\n";            // no slot
  // Only the first line gives a row. The other lines have an unknown state, a missing colon, a
  // short port, an address too long for IPv4, a non-hex digit or no slot number, so the result
  // counts accepted rows.
  EXPECT_EQ(1u, TcpConnectionTable::parse(lines, kAfInet, rows));
  // With an unspecified family no line is taken at all.
  EXPECT_EQ(0u, TcpConnectionTable::parse(lines, kAfUnspec, rows));
}

TEST(TcpConnectionTableTest, FindsALiveLoopbackConnection) {
  nettest::ConnectedPair pair = nettest::connectLoopbackPair();
  SocketAddress clientLocal, serverLocal;
  ASSERT_EQ(0, getSockName(pair.client.get(), clientLocal));
  ASSERT_EQ(0, getSockName(pair.server.get(), serverLocal));

  std::vector<TcpConnectionRow> rows;
  ASSERT_TRUE(TcpConnectionTable::read(rows));
  bool found = false;
  for (const TcpConnectionRow& row : rows) {
    // The client's row has the client as local and the server as remote, so the pair is matched in
    // that direction.
    if (row.local == clientLocal && row.remote == serverLocal) {
      EXPECT_EQ(TcpConnectionState::Established, row.state);
      found = true;
    }
  }
  // An empty table is taken as a kernel that hides connections and leads to a skip; a non-empty
  // table without the pair still fails.
  if (!found && rows.empty()) {
    GTEST_SKIP() << "this kernel's /proc/net/tcp lists no connections";
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace platform::net
