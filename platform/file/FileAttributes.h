#pragma once
// GetFileAttributesExW over statx: a file's Win32 attributes, times and size.
//
// Attributes: FILE_ATTRIBUTE_DIRECTORY from the mode, FILE_ATTRIBUTE_READONLY
// when the owner may not write, FILE_ATTRIBUTE_HIDDEN for names that begin with
// "." (not "." and ".." themselves), else FILE_ATTRIBUTE_NORMAL alone. Times are
// FILETIME values; the creation time is the birth time where the file system
// keeps one, else the status-change time. Folders have size 0, as on Windows.
//
// Symbolic links are followed; a link whose target is missing is still an
// entry of its folder and describes itself.

#include <cstdint>
#include <string>

#include "platform/win32/Win32ErrorCodes.h"

namespace platform::file {

struct FileAttributeData {
    std::uint32_t attributes = 0;
    std::uint64_t creationTime = 0;
    std::uint64_t lastAccessTime = 0;
    std::uint64_t lastWriteTime = 0;
    std::uint64_t size = 0;
};

// 0 or the Win32 error (2 file not found, 3 path not found, 5 access denied).
win32::Win32Error getFileAttributesEx(const std::string& path, FileAttributeData& data);

// The same for an entry of an open folder (a descriptor from dirfd or open).
win32::Win32Error getFileAttributesAt(int folderDescriptor, const std::string& name, FileAttributeData& data);

// The same without following a symbolic link as the last component
// (AT_SYMLINK_NOFOLLOW): a link describes itself and is reported as
// FILE_ATTRIBUTE_REPARSE_POINT (plus FILE_ATTRIBUTE_HIDDEN for a "." name),
// never as a folder, as Windows reports a link. Links on the way are followed.
win32::Win32Error getFileAttributesNoFollow(const std::string& path, FileAttributeData& data);

// Whether the entry itself belongs to the calling process's effective user: a
// symbolic link as the last component is not followed, so its own owner counts.
// 0 and the answer in owned, or the Win32 error as getFileAttributesNoFollow.
win32::Win32Error isOwnedByCallerNoFollow(const std::string& path, bool& owned);

}  // namespace platform::file
