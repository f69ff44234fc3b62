/*
 * Finds weak proxy candidates by walking the TCP connection table through the SNMP extension
 * agent. handleSniff initializes the agent, _walkConnections collects the remote address and port
 * of each row, and _publishConnections filters the rows and hands the rest to the resolver.
 * Nothing is walked when initialization fails.
 */
#include "sockets/JInet/Sniff/JDirectSnifferSnmp.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/net/HostAddresses.h"
#include "platform/time/Clocks.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Interface/JDetectorsHistory.h"

namespace sockets::jinet {

namespace {

constexpr const QvChar* kSniffFunction = u"sockets::jinet::JDirectSnifferSnmp::handleSniff()";
constexpr const QvChar* kPublishFunction = u"sockets::jinet::JDirectSnifferSnmp::_publishConnections()";

// tcpConnTable.tcpConnEntry.tcpConnRemAddress: the first column the walk asks for.
const platform::snmp::ObjectIdentifier kFirstColumn = {1, 3, 6, 1, 2, 1, 6, 13, 1, 1, 4};
constexpr std::size_t kEntryIdLength = 11;
constexpr std::size_t kEntryIndex = 8;    // 1 while inside tcpConnEntry
constexpr std::size_t kColumnIndex = 9;
constexpr uint32 kRemoteAddressColumn = 4;
constexpr uint32 kRemotePortColumn = 5;

constexpr std::array<uint16, 17> kServicePorts = {20,  21,  22,  23,  25,  69,  70,  88,  110,
                                                  119, 137, 138, 139, 143, 161, 220, 389};

// Only own addresses of family 2 are compared with the value.
bool isOwnAddress(uint32 ipv4, const std::vector<platform::net::SocketAddress>& own)
{
    return std::any_of(own.begin(), own.end(), [ipv4](const platform::net::SocketAddress& address) {
        return address.family() == 2 && address.ipv4() == ipv4;
    });
}

} // namespace

void JDirectSnifferSnmp::handleSniff()
{
    QvDebug::logMessage(0, kSniffFunction, nullptr, u"%s: enter", kSniffFunction);
    platform::snmp::TrapEventHandle trapEvent = 0;
    platform::snmp::ObjectIdentifier view;
    const QvResult initialized = _api.extensionInit(platform::time::tickCount(), trapEvent, view);
    if (initialized.failed()) {
        initialized.logWithText(0, kSniffFunction);
        return;
    }
    // The walk's rows go straight to publishing; the count logged also includes rows counted while
    // no resolver was set.
    const uint32 published = _publishConnections(_walkConnections());
    QvDebug::logMessage(0, kPublishFunction, nullptr, u"%s: published %u candidates", kPublishFunction, published);
}

std::vector<JDirectSnifferSnmp::Connection> JDirectSnifferSnmp::_walkConnections() const
{
    std::vector<Connection> rows;
    platform::snmp::SnmpVarBindList variables(1);
    variables[0].name = kFirstColumn;
    std::size_t row = 0;
    uint32 previousColumn = 0;
    int32 errorStatus = 0;
    int32 errorIndex = 0;
    // Each GET-NEXT answers the variable after the name held in variables[0] and overwrites it, so
    // the walk moves on by itself; a failed query ends it.
    while (_api.extensionQuery(platform::snmp::kSnmpRequestGetNext, variables, errorStatus, errorIndex).succeeded()) {
        const platform::snmp::SnmpVarBind& variable = variables[0];
        // Leaving the table entry, or getting a name too short to read, ends the walk.
        if (variable.name.size() < kEntryIdLength || variable.name[kEntryIndex] != 1) break;
        const uint32 column = variable.name[kColumnIndex];
        // The k-th instance of every column belongs to row k.
        if (column != previousColumn) row = 0;
        previousColumn = column;
        if (row >= rows.size()) rows.emplace_back();
        // An address whose value is not exactly four bytes leaves the row's address at 0, which
        // publishing skips; the bytes are copied in the order they come.
        if (column == kRemoteAddressColumn && variable.value.bytes.size() == 4)
            std::memcpy(&rows[row].ipv4, variable.value.bytes.data(), 4);
        else if (column == kRemotePortColumn)
            rows[row].port = static_cast<uint16>(variable.value.integer & 0xFFFF);
        ++row;
    }
    // Frees the name and value that the last answer left in the variable.
    _api.varBindFree(variables[0]);
    return rows;
}

uint32 JDirectSnifferSnmp::_publishConnections(const std::vector<Connection>& connections) const
{
    std::vector<platform::net::SocketAddress> ownAddresses;
    platform::net::getHostAddresses(ownAddresses);
    uint32 count = 0;
    for (const Connection& connection : connections) {
        if (connection.ipv4 == 0 || platform::net::isIpv4Loopback(connection.ipv4) ||
            isOwnAddress(connection.ipv4, ownAddresses))
            continue;
        if (std::find(kServicePorts.begin(), kServicePorts.end(), connection.port) != kServicePorts.end()) continue;
        // Port 1080 gives a SOCKS candidate with score 15; any other port that passed the filters,
        // such as 8080, gives an HTTP candidate with score 20.
        const bool socks = connection.port == kSocksPort;
        if (IDirectSnifferListener* resolver = getResolver())
            resolver->resolve(JProxyEndpoint(socks ? eProxySocks : eProxyHttp, connection.ipv4, connection.port),
                              FidelityScore(socks ? kSocksScore : kHttpScore),
                              JDetectorsHistory(JDetectorsHistory::kDynamic, 0));
        ++count;
    }
    return count;
}

} // namespace sockets::jinet
