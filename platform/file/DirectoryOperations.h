#pragma once
// The folder calls of the Win32 API (CreateDirectoryW, RemoveDirectoryW,
// GetCurrentDirectoryW, SetCurrentDirectoryW) over mkdir, rmdir, getcwd and
// chdir. Each answers 0 or the Win32 error that Windows would leave.

#include <string>

#include "platform/win32/Win32ErrorCodes.h"

namespace platform::file {

// CreateDirectoryW without security attributes: mode 0777 less the umask. An
// existing name gives ERROR_ALREADY_EXISTS (183), a missing parent folder
// ERROR_PATH_NOT_FOUND (3).
win32::Win32Error createDirectory(const std::string& path);

// A folder only the caller can reach: made with mode 0700, or taken when it
// exists as a real folder (not a symbolic link) of the caller. 0; the mkdir
// failure; ERROR_ACCESS_DENIED (5) for a link, another kind of entry or a
// folder of someone else.
win32::Win32Error createOwnDirectory(const std::string& path);

// RemoveDirectoryW: the folder must be empty (else ERROR_DIR_NOT_EMPTY, 145).
win32::Win32Error removeDirectory(const std::string& path);

// GetCurrentDirectoryW: the working folder, without a trailing "/".
win32::Win32Error getCurrentDirectory(std::string& path);

// SetCurrentDirectoryW: changes the working folder of the whole process.
win32::Win32Error setCurrentDirectory(const std::string& path);

}  // namespace platform::file
