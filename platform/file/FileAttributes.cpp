/*
 * Turns statx results into Win32 attribute data. queryStatus follows links but falls back to the
 * link itself when its target is missing, while queryEntryStatus never follows a link in the last
 * component. attributeDataOf maps either result to attributes, FILETIME times and a size.
 */
#include "platform/file/FileAttributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file/FileConstants.h"
#include "platform/file/FileTime.h"
#include "platform/file/PathErrors.h"

namespace platform::file {

namespace {

// A name is hidden when it starts with a dot and has more after it, so "." and ".." stay visible
// while ".profile" is hidden.
bool isHiddenName(const std::string& name)
{
    return name.size() > 1 && name[0] == '.' && name != "..";
}

std::uint64_t fileTimeOf(const struct statx_timestamp& time)
{
    return fileTimeFromUnixTime(time.tv_sec, time.tv_nsec);
}

// reportLinks: a symbolic link (only a query that does not follow one sees it)
// is a reparse point, as Windows reports it; otherwise it reads as a file.
FileAttributeData attributeDataOf(const struct statx& status, const std::string& name, bool reportLinks = false)
{
    FileAttributeData data;
    const bool isFolder = S_ISDIR(status.stx_mode);
    if (isFolder) {
        data.attributes |= kFileAttributeDirectory;
    }
    // For a link seen with reportLinks, the reparse bit takes the place of the read-only test, so
    // the link's own mode bits never make it read-only.
    if (reportLinks && S_ISLNK(status.stx_mode)) {
        data.attributes |= kFileAttributeReparsePoint;
    } else if ((status.stx_mode & S_IWUSR) == 0) {
        data.attributes |= kFileAttributeReadOnly;
    }
    if (isHiddenName(name)) {
        data.attributes |= kFileAttributeHidden;
    }
    // kFileAttributeNormal is set only when no other bit was. For example, a writable, non-hidden
    // regular file gets 0x80 alone, while a folder gets 0x10 without it.
    if (data.attributes == 0) {
        data.attributes = kFileAttributeNormal;
    }
    // STATX_BTIME is requested, but its bit in stx_mask shows whether the file system filled it
    // in. When it did not, the status-change time is used.
    data.creationTime = fileTimeOf((status.stx_mask & STATX_BTIME) != 0 ? status.stx_btime : status.stx_ctime);
    data.lastAccessTime = fileTimeOf(status.stx_atime);
    data.lastWriteTime = fileTimeOf(status.stx_mtime);
    data.size = isFolder ? 0 : status.stx_size;
    return data;
}

constexpr unsigned int kWantedStatus = STATX_BASIC_STATS | STATX_BTIME;

// errno of the failed query, or 0.
int queryStatus(int folderDescriptor, const char* path, struct statx& status)
{
    constexpr unsigned int kWanted = kWantedStatus;
    if (::statx(folderDescriptor, path, AT_STATX_SYNC_AS_STAT, kWanted, &status) == 0) {
        return 0;
    }
    const int followError = errno;
    // Only ENOENT retries without following. A dangling link then describes itself, while a path
    // that is truly missing also fails the second call, and the first errno is returned.
    if (followError == ENOENT &&
        ::statx(folderDescriptor, path, AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW, kWanted, &status) == 0) {
        return 0;  // a link to nothing
    }
    return followError;
}

// The status of the entry itself: a link as the last component is not followed.
win32::Win32Error queryEntryStatus(const std::string& path, unsigned int wanted, struct statx& status)
{
    if (path.empty()) {
        return win32::kErrorPathNotFound;
    }
    // The wanted argument lets each caller ask statx only for the fields it reads, for example
    // STATX_UID when only ownership is checked.
    if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW, wanted, &status) != 0) {
        return win32ErrorForPath(errno, path);
    }
    return win32::kErrorSuccess;
}

}  // namespace

win32::Win32Error getFileAttributesEx(const std::string& path, FileAttributeData& data)
{
    if (path.empty()) {
        return win32::kErrorPathNotFound;
    }
    struct statx status {};
    if (int error = queryStatus(AT_FDCWD, path.c_str(), status); error != 0) {
        return win32ErrorForPath(error, path);
    }
    data = attributeDataOf(status, lastComponentOf(path));
    return win32::kErrorSuccess;
}

win32::Win32Error getFileAttributesAt(int folderDescriptor, const std::string& name, FileAttributeData& data)
{
    struct statx status {};
    if (int error = queryStatus(folderDescriptor, name.c_str(), status); error != 0) {
        // Relative to an open folder, a missing entry is always ERROR_FILE_NOT_FOUND. Other errors
        // go through win32ErrorForPath.
        return error == ENOENT ? win32::kErrorFileNotFound : win32ErrorForPath(error, name);
    }
    data = attributeDataOf(status, lastComponentOf(name));
    return win32::kErrorSuccess;
}

win32::Win32Error getFileAttributesNoFollow(const std::string& path, FileAttributeData& data)
{
    struct statx status {};
    if (win32::Win32Error error = queryEntryStatus(path, kWantedStatus, status); error != win32::kErrorSuccess) {
        return error;
    }
    // reportLinks is set only here, because only this query can return a link's own status.
    data = attributeDataOf(status, lastComponentOf(path), true);
    return win32::kErrorSuccess;
}

win32::Win32Error isOwnedByCallerNoFollow(const std::string& path, bool& owned)
{
    struct statx status {};
    if (win32::Win32Error error = queryEntryStatus(path, STATX_UID, status); error != win32::kErrorSuccess) {
        return error;
    }
    owned = status.stx_uid == ::geteuid();
    return win32::kErrorSuccess;
}

}  // namespace platform::file
