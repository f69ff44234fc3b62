#pragma once
// DeleteFileW and MoveFileExW over unlink and renameat2. Each answers 0 or the
// Win32 error that Windows would leave.

#include <string>

#include "platform/win32/Win32ErrorCodes.h"

namespace platform::file {

// DeleteFileW: removes a file name (a folder gives ERROR_ACCESS_DENIED, 5).
// An open file stays readable through its open handles until they close.
win32::Win32Error deleteFile(const std::string& path);

// MoveFileExW with MOVEFILE_COPY_ALLOWED: renames a file or folder, never
// replacing an existing name (ERROR_ALREADY_EXISTS, 183). Across file systems a
// regular file is copied (content, permissions, access and write times), synced,
// and only then is the source removed; a failure on the way removes the copy
// and leaves the source as it was. A folder cannot move across file systems
// (ERROR_NOT_SAME_DEVICE, 17). A missing source gives 2 or 3, a missing folder
// on the destination's way 3.
win32::Win32Error moveFile(const std::string& from, const std::string& to);

// MoveFileExW with MOVEFILE_REPLACE_EXISTING and without MOVEFILE_COPY_ALLOWED:
// renames a file over an existing one in one step (rename), so the name always
// holds the old or the new file. A link at the destination is replaced, never
// followed; a folder there gives ERROR_ACCESS_DENIED (5), another file system
// ERROR_NOT_SAME_DEVICE (17), a missing source 2 or 3.
win32::Win32Error replaceFile(const std::string& from, const std::string& to);

}  // namespace platform::file
