/*
 * Builds the tcpConnTable instances once from a row snapshot and answers Get and GetNext by binary
 * search over them. The constructor keeps the IPv4 rows, orders them by index (local address,
 * local port, remote address, remote port) and drops duplicates. It then emits every column of
 * every row, column by column, so _instances is in identifier order, which both lookups rely on.
 */
#include "platform/snmp/TcpConnectionMib.h"

#include <algorithm>
#include <cstring>

#include "platform/net/WinSockTypes.h"

namespace platform::snmp {

namespace {

constexpr std::uint32_t kColumnState = 1;
constexpr std::uint32_t kColumnLocalAddress = 2;
constexpr std::uint32_t kColumnLocalPort = 3;
constexpr std::uint32_t kColumnRemoteAddress = 4;
constexpr std::uint32_t kColumnRemotePort = 5;

std::vector<std::uint8_t> addressBytes(const net::SocketAddress& address)
{
    std::vector<std::uint8_t> bytes(4);
    const std::uint32_t ipv4 = address.ipv4();
    // The four bytes are taken in the memory order of the value ipv4() returns.
    std::memcpy(bytes.data(), &ipv4, bytes.size());
    return bytes;
}

AsnValue integerValue(std::int32_t value)
{
    AsnValue asn;
    asn.type = kAsnInteger;
    asn.integer = value;
    return asn;
}

AsnValue addressValue(const net::SocketAddress& address)
{
    AsnValue asn;
    asn.type = kAsnIpAddress;
    asn.bytes = addressBytes(address);
    return asn;
}

AsnValue columnValue(std::uint32_t column, const net::TcpConnectionRow& row)
{
    switch (column) {
    case kColumnState: return integerValue(static_cast<std::int32_t>(row.state));
    case kColumnLocalAddress: return addressValue(row.local);
    case kColumnLocalPort: return integerValue(row.local.port());
    case kColumnRemoteAddress: return addressValue(row.remote);
    // Any column outside 1–4 gives the remote port; the constructor passes only 1 through 5.
    default: return integerValue(row.remote.port());
    }
}

ObjectIdentifier rowIndex(const net::TcpConnectionRow& row)
{
    // Each address byte becomes its own sub-identifier, so every index has 4 + 1 + 4 + 1 = 10
    // sub-identifiers.
    ObjectIdentifier index;
    for (std::uint8_t byte : addressBytes(row.local)) index.push_back(byte);
    index.push_back(row.local.port());
    for (std::uint8_t byte : addressBytes(row.remote)) index.push_back(byte);
    index.push_back(row.remote.port());
    return index;
}

}  // namespace

const ObjectIdentifier& tcpConnectionTableOid()
{
    static const ObjectIdentifier oid = {1, 3, 6, 1, 2, 1, 6, 13};
    return oid;
}

TcpConnectionMib::TcpConnectionMib(const std::vector<net::TcpConnectionRow>& rows)
{
    std::vector<const net::TcpConnectionRow*> ipv4Rows;
    for (const net::TcpConnectionRow& row : rows) {
        // Rows are filtered on the local address family only. The pointers point into rows, which
        // are read only while the constructor runs.
        if (row.local.family() == net::kAfInet) ipv4Rows.push_back(&row);
    }
    // All indexes have the same length, so the vector comparison orders them exactly as the full
    // names compare within one column. It also puts equal indexes side by side, which std::unique
    // below needs; one row of each equal group is kept.
    std::sort(ipv4Rows.begin(), ipv4Rows.end(), [](const auto* left, const auto* right) {
        return rowIndex(*left) < rowIndex(*right);
    });
    // The kernel may list one connection twice while it changes state: one instance each.
    ipv4Rows.erase(std::unique(ipv4Rows.begin(), ipv4Rows.end(),
                               [](const auto* left, const auto* right) { return rowIndex(*left) == rowIndex(*right); }),
                   ipv4Rows.end());
    // Column-major: for rows A < B the order is 1.A, 1.B, 2.A, 2.B and so on. Because the column
    // precedes the index in the name, this is ascending identifier order.
    for (std::uint32_t column = kColumnState; column <= kColumnRemotePort; ++column) {
        for (const net::TcpConnectionRow* row : ipv4Rows) {
            SnmpVarBind instance;
            instance.name = tcpConnectionTableOid();
            instance.name.push_back(1);
            instance.name.push_back(column);
            const ObjectIdentifier index = rowIndex(*row);
            instance.name.insert(instance.name.end(), index.begin(), index.end());
            instance.value = columnValue(column, *row);
            _instances.push_back(std::move(instance));
        }
    }
}

std::optional<SnmpVarBind> TcpConnectionMib::next(const ObjectIdentifier& name) const
{
    // upper_bound finds the first instance strictly greater than name, so any name leads to the
    // next one, even one that is no instance. The table OID itself, being a prefix and so smaller,
    // gives the first state instance.
    const auto found = std::upper_bound(_instances.begin(), _instances.end(), name,
                                        [](const ObjectIdentifier& key, const SnmpVarBind& instance) {
                                            return key < instance.name;
                                        });
    // Past the last remote-port instance nothing follows, and the agent reports that as
    // NoSuchName, which ends a walk.
    if (found == _instances.end()) return std::nullopt;
    return *found;
}

std::optional<SnmpVarBind> TcpConnectionMib::get(const ObjectIdentifier& name) const
{
    const auto found = std::lower_bound(_instances.begin(), _instances.end(), name,
                                        [](const SnmpVarBind& instance, const ObjectIdentifier& key) {
                                            return instance.name < key;
                                        });
    // lower_bound gives the first instance not less than name; only an exact match is an answer.
    if (found == _instances.end() || found->name != name) return std::nullopt;
    return *found;
}

}  // namespace platform::snmp
