#include "platform/loader/BuiltInLibraries.h"

#include "platform/loader/Advapi32StandIn.h"
#include "platform/loader/Crypt32StandIn.h"
#include "platform/loader/IpHelperStandIn.h"
#include "platform/loader/Kernel32StandIn.h"
#include "platform/loader/Secur32StandIn.h"
#include "platform/loader/SnmpStandIn.h"
#include "platform/loader/WinHttpStandIn.h"
#include "platform/loader/WinInetStandIn.h"
#include "platform/memory/GlobalMemory.h"

namespace platform::loader {

std::vector<BuiltInLibrary> builtInLibraries()
{
    // Each call builds a new list. The table matches file names without regard to ASCII case, so
    // "winhttp.dll" is also found as "WINHTTP.DLL". Entry names must match exactly, including the
    // A or W suffix written here. SECUR32.DLL and SECURITY.DLL give the same function under
    // InitSecurityInterfaceW.
    return {
        {"KERNEL32.DLL",
         {
             {"IsWow64Process", toEntryPoint(&kernel32::isWow64Process)},
             {"WTSGetActiveConsoleSessionId", toEntryPoint(&kernel32::wtsGetActiveConsoleSessionId)},
             {"GetVolumePathNamesForVolumeNameW", toEntryPoint(&kernel32::getVolumePathNamesForVolumeName)},
             {"GlobalFree", toEntryPoint(&platform::memory::globalFree)},
         }},
        {"ADVAPI32.DLL",
         {
             {"RegQueryReflectionKey", toEntryPoint(&advapi32::regQueryReflectionKey)},
             {"RegEnableReflectionKey", toEntryPoint(&advapi32::regEnableReflectionKey)},
             {"RegDisableReflectionKey", toEntryPoint(&advapi32::regDisableReflectionKey)},
             {"RegDeleteKeyExW", toEntryPoint(&advapi32::regDeleteKeyEx)},
         }},
        {"CRYPT32.DLL",
         {
             {"CryptProtectData", toEntryPoint(&platform::dpapi::cryptProtectData)},
             {"CryptUnprotectData", toEntryPoint(&platform::dpapi::cryptUnprotectData)},
         }},
        {"IPHLPAPI.DLL",
         {
             {"GetAdaptersInfo", toEntryPoint(&platform::net::getAdaptersInfo)},
         }},
        {"SECUR32.DLL",
         {
             {"InitSecurityInterfaceW", toEntryPoint(&platform::sspi::initSecurityInterface)},
         }},
        {"SECURITY.DLL",
         {
             {"InitSecurityInterfaceW", toEntryPoint(&platform::sspi::initSecurityInterface)},
         }},
        {"WININET.DLL",
         {
             {"DetectAutoProxyUrl", toEntryPoint(&platform::net::detectAutoProxyUrl)},
             {"InternetQueryOptionA", toEntryPoint(&platform::net::internetQueryOption)},
         }},
        {"winhttp.dll",
         {
             {"WinHttpOpen", toEntryPoint(&platform::winhttp::winHttpOpen)},
             {"WinHttpGetProxyForUrl", toEntryPoint(&platform::winhttp::winHttpGetProxyForUrl)},
             {"WinHttpCloseHandle", toEntryPoint(&platform::winhttp::winHttpCloseHandle)},
         }},
        {"snmpapi.dll",
         {
             {"SnmpUtilMemAlloc", toEntryPoint(&platform::snmp::snmpUtilMemAlloc)},
             {"SnmpUtilVarBindFree", toEntryPoint(&platform::snmp::snmpUtilVarBindFree)},
         }},
        {"inetmib1.dll",
         {
             {"SnmpExtensionInit", toEntryPoint(&platform::snmp::snmpExtensionInit)},
             {"SnmpExtensionQuery", toEntryPoint(&platform::snmp::snmpExtensionQuery)},
         }},
    };
}

}  // namespace platform::loader
