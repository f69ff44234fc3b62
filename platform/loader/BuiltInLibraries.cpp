#include "platform/loader/BuiltInLibraries.h"

#include "platform/loader/Advapi32StandIn.h"
#include "platform/loader/Crypt32StandIn.h"
#include "platform/loader/IpHelperStandIn.h"
#include "platform/loader/Kernel32StandIn.h"
#include "platform/loader/Secur32StandIn.h"
#include "platform/loader/WinInetStandIn.h"

namespace platform::loader {

std::vector<BuiltInLibrary> builtInLibraries()
{
    return {
        {"KERNEL32.DLL",
         {
             {"IsWow64Process", toEntryPoint(&kernel32::isWow64Process)},
             {"WTSGetActiveConsoleSessionId", toEntryPoint(&kernel32::wtsGetActiveConsoleSessionId)},
             {"GetVolumePathNamesForVolumeNameW", toEntryPoint(&kernel32::getVolumePathNamesForVolumeName)},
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
         }},
    };
}

}  // namespace platform::loader
