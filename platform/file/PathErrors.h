#pragma once
// Win32 errors of calls that name a path. Windows tells a missing file
// (ERROR_FILE_NOT_FOUND, 2) from a missing folder on the way to it
// (ERROR_PATH_NOT_FOUND, 3); Linux answers ENOENT for both.

#include <string>

#include "platform/win32/Win32ErrorCodes.h"

namespace platform::file {

// For ENOENT: 2 when the folder that holds the path's last component exists,
// else 3. Any other errno goes through win32ErrorFromErrno.
win32::Win32Error win32ErrorForPath(int errnoValue, const std::string& path);

// The folder part of a path ("." for a bare name, "/" for a name in the root),
// ignoring trailing "/".
std::string parentFolderOf(const std::string& path);

// The last component of a path, ignoring trailing "/"; empty for "/" and "".
std::string lastComponentOf(const std::string& path);

}  // namespace platform::file
