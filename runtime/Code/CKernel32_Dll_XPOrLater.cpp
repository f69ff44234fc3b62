/*
 * Loads KERNEL32.DLL and binds its three exports, the WOW64 test included, by name into this
 * table's pointers.
 */
#include "runtime/Code/CKernel32_Dll_XPOrLater.h"

CKernel32_Dll_XPOrLater::CKernel32_Dll_XPOrLater() : QvLoadLibrary(u"KERNEL32.DLL")
{
    resolve(pIsWow64Process, "IsWow64Process");
    resolve(pWTSGetActiveConsoleSessionId, "WTSGetActiveConsoleSessionId");
    resolve(pGetVolumePathNamesForVolumeNameW, "GetVolumePathNamesForVolumeNameW");
}
