/*
 * Binds three SNMP functions at run time. The constructor loads snmpapi.dll and inetmib1.dll from
 * the system folder, then looks up SnmpUtilVarBindFree in the first and SnmpExtensionInit and
 * SnmpExtensionQuery in the second. Each wrapper checks its pointer before calling, so a failed
 * load leaves the object usable: its calls answer eNotImplemented or do nothing. The destructor
 * frees whatever was loaded.
 */
#include "sockets/JInet/Sniff/JSnmpApi.h"

#include "runtime/Code/QvLoadLibrary.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace sockets::jinet {

namespace {

platform::loader::ModuleHandle loadSystemLibrary(const QvChar* name)
{
    platform::loader::ModuleHandle module = nullptr;
    // A failed load yields a null handle, which entryOf turns into null function pointers.
    if (QvLoadLibrary::loadLibrary(name, QvLoadLibrary::kSystemFolder, module).failed()) return nullptr;
    return module;
}

template <typename Function>
Function entryOf(platform::loader::ModuleHandle module, const char* name)
{
    return module != nullptr ? platform::loader::entryPointAs<Function>(platform::loader::getProcAddress(module, name))
                             : nullptr;
}

} // namespace

JSnmpApi::JSnmpApi() : _api(loadSystemLibrary(u"snmpapi.dll")), _mib(loadSystemLibrary(u"inetmib1.dll"))
{
    namespace snmp = platform::loader::snmp;
    _varBindFree = entryOf<snmp::SnmpUtilVarBindFreeFunction>(_api, "SnmpUtilVarBindFree");
    _extensionInit = entryOf<snmp::SnmpExtensionInitFunction>(_mib, "SnmpExtensionInit");
    _extensionQuery = entryOf<snmp::SnmpExtensionQueryFunction>(_mib, "SnmpExtensionQuery");
}

JSnmpApi::~JSnmpApi()
{
    // The libraries are freed in the reverse order of loading, and a null handle is skipped.
    if (_mib != nullptr) platform::loader::freeLibrary(_mib);
    if (_api != nullptr) platform::loader::freeLibrary(_api);
}

QvResult JSnmpApi::extensionInit(uint32 timeZeroReference, platform::snmp::TrapEventHandle& trapEvent,
                                 platform::snmp::ObjectIdentifier& supportedView) const
{
    if (_extensionInit == nullptr) return QvResult(QvError::eNotImplemented);
    if (!_extensionInit(timeZeroReference, trapEvent, supportedView)) return QvResult(QvError::eNotInitialized);
    return QvResult(QvError::eNoError);
}

QvResult JSnmpApi::extensionQuery(uint8 requestType, platform::snmp::SnmpVarBindList& variables, int32& errorStatus,
                                  int32& errorIndex) const
{
    if (_extensionQuery == nullptr) return QvResult(QvError::eNotImplemented);
    // errorStatus and errorIndex are passed by reference straight to the agent, so they carry
    // whatever it wrote, whichever code is returned.
    if (!_extensionQuery(requestType, variables, errorStatus, errorIndex)) return QvResult(QvError::eNotFound);
    return QvResult(QvError::eNoError);
}

void JSnmpApi::varBindFree(platform::snmp::SnmpVarBind& variable) const
{
    if (_varBindFree != nullptr) _varBindFree(variable);
}

} // namespace sockets::jinet
