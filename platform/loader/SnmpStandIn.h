#pragma once
// The entry points of the stand-in "snmpapi.dll" ("SnmpUtilMemAlloc",
// "SnmpUtilVarBindFree") and "inetmib1.dll" ("SnmpExtensionInit",
// "SnmpExtensionQuery"): platform/snmp/SnmpExtensionAgent.h.

#include "platform/snmp/SnmpExtensionAgent.h"

namespace platform::loader::snmp {

using SnmpExtensionInitFunction = platform::snmp::SnmpExtensionInitFunction;
using SnmpExtensionQueryFunction = platform::snmp::SnmpExtensionQueryFunction;
using SnmpUtilMemAllocFunction = platform::snmp::SnmpUtilMemAllocFunction;
using SnmpUtilVarBindFreeFunction = platform::snmp::SnmpUtilVarBindFreeFunction;

}  // namespace platform::loader::snmp
