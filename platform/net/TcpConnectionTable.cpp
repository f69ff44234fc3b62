/*
 * Builds the TCP connection table from the kernel's text tables: each file is read whole, split
 * into lines, and each line's slot, local endpoint, remote endpoint and hex state become a
 * TcpConnectionRow. readFiles clears rows, requires the IPv4 file and appends IPv6 rows only when
 * that file opens; parse does the line work for one family. Any line that fails a check, the
 * heading included, is dropped without an error.
 */
#include "platform/net/TcpConnectionTable.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/net/WinSockTypes.h"

namespace platform::net {
namespace {

constexpr const char* kIpv4TablePath = "/proc/net/tcp";
constexpr const char* kIpv6TablePath = "/proc/net/tcp6";

std::optional<std::uint32_t> parseHex(std::string_view text, std::size_t digits) {
  // The width must match exactly (4 hex digits for a port, 8 for an address word, 2 for a state);
  // from_chars alone would accept shorter text.
  if (text.size() != digits) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // Rejects a field with any non-hex character, because the parse must consume the whole field for
  // end to reach its last character.
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// The kernel's states (include/net/tcp_states.h) as the TCP MIB numbers them.
std::optional<TcpConnectionState> stateFromKernel(std::uint32_t state) {
  switch (state) {
    case 0x01: return TcpConnectionState::Established;
    case 0x02: return TcpConnectionState::SynSent;
    case 0x03: return TcpConnectionState::SynReceived;
    case 0x04: return TcpConnectionState::FinWait1;
    case 0x05: return TcpConnectionState::FinWait2;
    case 0x06: return TcpConnectionState::TimeWait;
    case 0x07: return TcpConnectionState::Closed;
    case 0x08: return TcpConnectionState::CloseWait;
    case 0x09: return TcpConnectionState::LastAck;
    case 0x0A: return TcpConnectionState::Listen;
    case 0x0B: return TcpConnectionState::Closing;
    case 0x0C: return TcpConnectionState::SynReceived;  // a request not yet accepted
    default: return std::nullopt;
  }
}

// "ADDRESS:PORT". The kernel prints each 32-bit word of the address as the machine
// holds it in memory, so copying the word back restores the network-order bytes.
std::optional<SocketAddress> parseEndpoint(std::string_view text, int family) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    return std::nullopt;
  }
  const std::optional<std::uint32_t> port = parseHex(text.substr(colon + 1), 4);
  if (!port) {
    return std::nullopt;
  }
  const std::string_view hexAddress = text.substr(0, colon);
  // IPv4 is one 8-digit word and IPv6 four, so the address field must be exactly 8 or 32 hex
  // characters.
  const std::size_t words = family == kAfInet ? 1 : 4;
  if (hexAddress.size() != words * 8) {
    return std::nullopt;
  }
  SocketAddress::Ipv6Bytes bytes{};
  for (std::size_t i = 0; i < words; ++i) {
    const std::optional<std::uint32_t> word = parseHex(hexAddress.substr(i * 8, 8), 8);
    if (!word) {
      return std::nullopt;
    }
    std::memcpy(bytes.data() + i * 4, &*word, sizeof *word);
  }
  // The port is taken as the plain number printed, with no byte swap; four hex digits always fit
  // 16 bits.
  const auto hostPort = static_cast<std::uint16_t>(*port);
  if (family == kAfInet) {
    std::uint32_t ipv4 = 0;
    std::memcpy(&ipv4, bytes.data(), sizeof ipv4);
    return SocketAddress::fromIpv4(ipv4, hostPort);
  }
  return SocketAddress::fromIpv6(bytes, hostPort);
}

// "sl: local remote state ...".
std::optional<TcpConnectionRow> parseLine(const std::string& line, int family) {
  std::istringstream fields(line);
  std::string slot, local, remote, state;
  // The first field must end with ':'; the heading line's first field "sl" does not, which is how
  // the heading is skipped.
  if (!(fields >> slot >> local >> remote >> state) || slot.empty() || slot.back() != ':') {
    return std::nullopt;
  }
  const std::optional<SocketAddress> localAddress = parseEndpoint(local, family);
  const std::optional<SocketAddress> remoteAddress = parseEndpoint(remote, family);
  const std::optional<std::uint32_t> kernelState = parseHex(state, 2);
  if (!localAddress || !remoteAddress || !kernelState) {
    return std::nullopt;
  }
  // A kernel state outside 0x01 to 0x0C drops the line rather than producing a row.
  const std::optional<TcpConnectionState> mibState = stateFromKernel(*kernelState);
  if (!mibState) {
    return std::nullopt;
  }
  return TcpConnectionRow{*mibState, *localAddress, *remoteAddress};
}

bool readFile(const std::string& path, std::string& text) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return false;
  }
  std::ostringstream content;
  content << file.rdbuf();
  text = content.str();
  // Only a hard read error (badbit) counts as failure; an empty file gives empty text and still
  // succeeds.
  return !file.bad();
}

}  // namespace

bool TcpConnectionTable::read(std::vector<TcpConnectionRow>& rows) {
  return readFiles(kIpv4TablePath, kIpv6TablePath, rows);
}

bool TcpConnectionTable::readFiles(const std::string& ipv4Path, const std::string& ipv6Path,
                                   std::vector<TcpConnectionRow>& rows) {
  rows.clear();
  std::string text;
  if (!readFile(ipv4Path, text)) {
    return false;
  }
  parse(text, kAfInet, rows);
  // A missing IPv6 file is not an error; text then still holds the IPv4 data but is not parsed a
  // second time.
  if (!ipv6Path.empty() && readFile(ipv6Path, text)) {
    parse(text, kAfInet6, rows);
  }
  return true;
}

std::size_t TcpConnectionTable::parse(std::string_view text, int family, std::vector<TcpConnectionRow>& rows) {
  if (family != kAfInet && family != kAfInet6) {
    return 0;
  }
  const std::size_t before = rows.size();
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    if (std::optional<TcpConnectionRow> row = parseLine(line, family)) {
      rows.push_back(*row);
    }
  }
  return rows.size() - before;
}

}  // namespace platform::net
