/*
 * Loads ADVAPI32.DLL and binds its four registry reflection and key-deletion exports by name into
 * this table's pointers.
 */
#include "runtime/Code/CAdvapi32_Dll_Wow64.h"

CAdvapi32_Dll_Wow64::CAdvapi32_Dll_Wow64() : QvLoadLibrary(u"ADVAPI32.DLL")
{
    resolve(pRegQueryReflectionKey, "RegQueryReflectionKey");
    resolve(pRegEnableReflectionKey, "RegEnableReflectionKey");
    resolve(pRegDisableReflectionKey, "RegDisableReflectionKey");
    resolve(pRegDeleteKeyExW, "RegDeleteKeyExW");
}
