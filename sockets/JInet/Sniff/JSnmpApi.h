#pragma once
// The SNMP extension agent bound late, from the system folder: "snmpapi.dll"
// (memory helpers) and "inetmib1.dll" (the MIB-II agent that serves the TCP
// connection table). Both are loaded at construction; a missing library or
// function makes its call answer eNotImplemented (2018). The variables own
// their storage (platform/snmp/SnmpTypes.h), so no SnmpUtilMemAlloc is needed.

#include "platform/loader/SnmpStandIn.h"
#include "platform/loader/SystemLibraries.h"
#include "runtime/Shared/Code/QvResult.h"

namespace sockets::jinet {

class JSnmpApi
{
public:
    JSnmpApi();
    ~JSnmpApi();
    JSnmpApi(const JSnmpApi&) = delete;
    JSnmpApi& operator=(const JSnmpApi&) = delete;

    // eNoError; eNotInitialized (2007) when the agent refuses; eNotImplemented.
    QvResult extensionInit(uint32 timeZeroReference, platform::snmp::TrapEventHandle& trapEvent,
                           platform::snmp::ObjectIdentifier& supportedView) const;
    // eNoError; eNotFound (2008) when the agent answers false; eNotImplemented.
    QvResult extensionQuery(uint8 requestType, platform::snmp::SnmpVarBindList& variables, int32& errorStatus,
                            int32& errorIndex) const;
    // Nothing when the function is missing.
    void varBindFree(platform::snmp::SnmpVarBind& variable) const;

private:
    platform::loader::ModuleHandle _api = nullptr;
    platform::loader::ModuleHandle _mib = nullptr;
    platform::loader::snmp::SnmpUtilVarBindFreeFunction _varBindFree = nullptr;
    platform::loader::snmp::SnmpExtensionInitFunction _extensionInit = nullptr;
    platform::loader::snmp::SnmpExtensionQueryFunction _extensionQuery = nullptr;
};

} // namespace sockets::jinet
