#pragma once
// The "KERNEL32.DLL" functions of Windows XP and later that the runtime binds
// at run time: the WOW64 test (QvPlatform::isWow64Process) and the process
// finder use them. The functions of the older kernel32 tables that this one
// extends on Windows have no user here; those tables are not built, so this
// one resolves its own functions only.

#include "platform/loader/Kernel32StandIn.h"
#include "runtime/Code/QvApiTableHolder.h"
#include "runtime/Code/QvLoadLibrary.h"

class CKernel32_Dll_XPOrLater : public QvLoadLibrary, public QvApiTableHolder<CKernel32_Dll_XPOrLater>
{
public:
    CKernel32_Dll_XPOrLater();

    platform::loader::kernel32::IsWow64ProcessFunction pIsWow64Process = nullptr;
    platform::loader::kernel32::WtsGetActiveConsoleSessionIdFunction pWTSGetActiveConsoleSessionId = nullptr;
    platform::loader::kernel32::GetVolumePathNamesForVolumeNameFunction pGetVolumePathNamesForVolumeNameW = nullptr;
};
