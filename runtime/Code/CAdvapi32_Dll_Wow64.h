#pragma once
// The "ADVAPI32.DLL" registry functions of 64-bit Windows that the registry
// entries bind at run time (deleting a key in a chosen view). On Windows this
// table extends the ADVAPI32 security and LSA tables; their functions have no
// user here, those tables are not built, and this one resolves its own
// functions only.

#include "platform/loader/Advapi32StandIn.h"
#include "runtime/Code/QvApiTableHolder.h"
#include "runtime/Code/QvLoadLibrary.h"

class CAdvapi32_Dll_Wow64 : public QvLoadLibrary, public QvApiTableHolder<CAdvapi32_Dll_Wow64>
{
public:
    CAdvapi32_Dll_Wow64();

    platform::loader::advapi32::RegQueryReflectionKeyFunction pRegQueryReflectionKey = nullptr;
    platform::loader::advapi32::RegReflectionKeyFunction pRegEnableReflectionKey = nullptr;
    platform::loader::advapi32::RegReflectionKeyFunction pRegDisableReflectionKey = nullptr;
    platform::loader::advapi32::RegDeleteKeyExFunction pRegDeleteKeyExW = nullptr;
};
