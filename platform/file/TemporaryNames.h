#pragma once
// GetTempFileNameW with the unique number 0, and its counterpart for folders.
// The name is "<folder>/<prefix><8 hexadecimal digits>.TMP" (the prefix cut to
// its first three characters, as Windows does) and is created exclusively
// (O_CREAT | O_EXCL, mkdir), so no other creator can be handed the same name:
// the empty file or folder left behind reserves it until the caller uses it.
// Files get mode 0600 and folders 0700, as mkstemp and mkdtemp give them.

#include <string>

#include "platform/win32/Win32ErrorCodes.h"

namespace platform::file {

// 0 and the new file's path, or the Win32 error: ERROR_INVALID_PARAMETER (87)
// for an empty folder or a prefix with "/", ERROR_PATH_NOT_FOUND (3) for a
// missing folder, ERROR_FILE_EXISTS (80) when no free name turned up.
win32::Win32Error createTemporaryFile(const std::string& folder, const std::string& prefix, std::string& path);

// The same, creating a folder; its path has no trailing "/".
win32::Win32Error createTemporaryFolder(const std::string& folder, const std::string& prefix, std::string& path);

}  // namespace platform::file
