#pragma once
// The entry points of the SNMP extension agent "inetmib1.dll" and the helpers
// of "snmpapi.dll" that a caller of it needs, serving the TCP connection table
// (TcpConnectionMib.h) of this machine.
//
// SnmpExtensionInit takes a snapshot of the kernel's table; the queries after
// it walk that snapshot, so one walk sees one consistent table. Tests put a
// table source of their own in place of the machine's.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/net/TcpConnectionTable.h"
#include "platform/snmp/SnmpTypes.h"

namespace platform::snmp {

// HANDLE of the agent's trap event: this agent sends no traps, so it is always 0.
using TrapEventHandle = std::uintptr_t;

// SnmpExtensionInit: true, no trap event and the supported view
// 1.3.6.1.2.1.6.13; false (view empty) when the table cannot be read.
using SnmpExtensionInitFunction = bool (*)(std::uint32_t timeZeroReference, TrapEventHandle& trapEvent,
                                           ObjectIdentifier& supportedView);
bool snmpExtensionInit(std::uint32_t timeZeroReference, TrapEventHandle& trapEvent, ObjectIdentifier& supportedView);

// SnmpExtensionQuery: Get (0xA0) or GetNext (0xA1) of every variable of the
// list; each answered variable gets its instance's name and value. true with
// error status 0 when every variable was answered. false with
// SNMP_ERRORSTATUS_NOSUCHNAME (2) and the 1-based index of the first variable
// that has no instance (for GetNext: no instance after it in the served view,
// so a walk ends there rather than being handed its own name again), the
// variables before it answered and the rest unchanged; false with
// SNMP_ERRORSTATUS_GENERR (5) for another request type or before
// SnmpExtensionInit.
using SnmpExtensionQueryFunction = bool (*)(std::uint8_t requestType, SnmpVarBindList& variables,
                                            std::int32_t& errorStatus, std::int32_t& errorIndex);
bool snmpExtensionQuery(std::uint8_t requestType, SnmpVarBindList& variables, std::int32_t& errorStatus,
                        std::int32_t& errorIndex);

// SnmpUtilMemAlloc: bytes of zeroed memory; null for 0 bytes.
using SnmpMemory = std::unique_ptr<std::uint8_t[]>;
using SnmpUtilMemAllocFunction = SnmpMemory (*)(std::size_t bytes);
SnmpMemory snmpUtilMemAlloc(std::size_t bytes);

// SnmpUtilVarBindFree: releases the variable's name and value (it becomes an
// empty name with a null value).
using SnmpUtilVarBindFreeFunction = void (*)(SnmpVarBind& variable);
void snmpUtilVarBindFree(SnmpVarBind& variable);

// Where SnmpExtensionInit reads the table: by default TcpConnectionTable::read.
// A source answers true and the rows, or false. An empty source restores the
// machine's; answers the previous one (empty when it was the machine's).
using TcpConnectionSource = std::function<bool(std::vector<net::TcpConnectionRow>& rows)>;
TcpConnectionSource setTcpConnectionSourceForTesting(TcpConnectionSource source);

}  // namespace platform::snmp
