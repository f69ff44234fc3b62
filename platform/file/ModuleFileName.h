#pragma once
// GetModuleFileNameW and the module of an address (GetModuleHandleExW by
// address), over /proc/self/exe and dladdr. Each call answers 0 or the Win32
// error that Windows would leave.

#include <string>

#include "platform/win32/Win32ErrorCodes.h"

namespace platform::file {

// The full path of the process's executable.
win32::Win32Error moduleFileName(std::string& path);

// The full path of the loaded module (executable or shared library) that holds
// the address; ERROR_MOD_NOT_FOUND (126) when no module holds it.
win32::Win32Error moduleFileNameOfAddress(const void* address, std::string& path);

}  // namespace platform::file
