#pragma once
// The TCP connection table (what the SNMP agent serves as tcpConnTable), read from
// /proc/net/tcp and /proc/net/tcp6.

#include <string>
#include <string_view>
#include <vector>

#include "platform/net/SocketAddress.h"

namespace platform::net {

// tcpConnState of the TCP MIB.
enum class TcpConnectionState {
  Closed = 1,
  Listen = 2,
  SynSent = 3,
  SynReceived = 4,
  Established = 5,
  FinWait1 = 6,
  FinWait2 = 7,
  CloseWait = 8,
  LastAck = 9,
  Closing = 10,
  TimeWait = 11,
  DeleteTcb = 12,
};

struct TcpConnectionRow {
  TcpConnectionState state = TcpConnectionState::Closed;
  SocketAddress local;   // family 2 or 23, with the port
  SocketAddress remote;  // all zero (0.0.0.0 or ::, port 0) for a listener
};

class TcpConnectionTable {
 public:
  // The machine's table: the rows of /proc/net/tcp, then those of /proc/net/tcp6.
  // false (rows emptied) when the IPv4 table cannot be read; a machine without IPv6
  // simply has no IPv6 rows.
  static bool read(std::vector<TcpConnectionRow>& rows);

  // The same over other files (fixtures); an empty ipv6Path reads no IPv6 rows.
  static bool readFiles(const std::string& ipv4Path, const std::string& ipv6Path, std::vector<TcpConnectionRow>& rows);

  // Appends the rows of one table text in the /proc/net/tcp format for family 2 or 23
  // (the heading line and lines that do not parse are skipped); answers how many rows
  // were appended.
  static std::size_t parse(std::string_view text, int family, std::vector<TcpConnectionRow>& rows);
};

}  // namespace platform::net
