#pragma once
// The TCP connection table of the MIB (tcpConnTable, 1.3.6.1.2.1.6.13) over
// the kernel's table (platform/net/TcpConnectionTable.h). Only IPv4 rows
// belong to it. An instance is
//   1.3.6.1.2.1.6.13.1.<column>.<local a.b.c.d>.<local port>.<remote a.b.c.d>.<remote port>
// with the columns 1 state, 2 local address, 3 local port, 4 remote address and
// 5 remote port; instances are ordered as their identifiers compare, sub-identifier
// by sub-identifier: all of column 1 in row order, then all of column 2, and so on.

#include <optional>
#include <vector>

#include "platform/net/TcpConnectionTable.h"
#include "platform/snmp/SnmpTypes.h"

namespace platform::snmp {

// 1.3.6.1.2.1.6.13: the view the agent serves.
const ObjectIdentifier& tcpConnectionTableOid();

class TcpConnectionMib
{
public:
    explicit TcpConnectionMib(const std::vector<net::TcpConnectionRow>& rows);

    // GetNext: the first instance whose identifier follows name, with its value;
    // none after the table's last instance.
    std::optional<SnmpVarBind> next(const ObjectIdentifier& name) const;
    // Get: the instance of exactly that name; none when there is no such instance.
    std::optional<SnmpVarBind> get(const ObjectIdentifier& name) const;

private:
    std::vector<SnmpVarBind> _instances;  // in identifier order
};

}  // namespace platform::snmp
