#pragma once
// A folder that only the calling user can reach, for files that must not go
// through a shared folder such as the temporary folder: there another user could
// plant a folder or a symbolic link under the name and have the files written, or
// read, through it.

#include <string>

#include "platform/win32/Win32ErrorCodes.h"

namespace platform::file {

// The user's private folder "<parent>/<prefix>-<uid>" (parent without a trailing
// "/"): made with mode 0700, or taken when it exists as a real folder (not a link)
// owned by the user without group or other access. When that name cannot be used,
// fallback decides: a folder it names that still passes the same check is used
// again; otherwise a new "<parent>/<prefix>-<uid>-XXXXXX" is made by mkdtemp (mode
// 0700) and stored in fallback. usedFallback tells which of the two the path is.
// 0 and the path (no trailing "/"), or the Win32 error of the failed creation.
win32::Win32Error openPrivateFolder(const std::string& parent, const std::string& prefix, std::string& fallback,
                                    std::string& path, bool& usedFallback);

}  // namespace platform::file
