/*
 * Maps the Win32 folder calls onto mkdir, rmdir, getcwd and chdir and turns errno into a Win32
 * error. The calls that take a path refuse an empty one as ERROR_PATH_NOT_FOUND without making a
 * system call.
 */
#include "platform/file/DirectoryOperations.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/file/PathErrors.h"
#include "platform/win32/Win32ErrorFromErrno.h"

namespace platform::file {

win32::Win32Error createDirectory(const std::string& path)
{
    if (path.empty()) {
        return win32::kErrorPathNotFound;
    }
    // ENOENT from mkdir always means the folder that should hold it is missing.
    return ::mkdir(path.c_str(), 0777) == 0 ? win32::kErrorSuccess : win32::win32ErrorFromErrno(errno);
}

win32::Win32Error createOwnDirectory(const std::string& path)
{
    // A new folder gets 0700 less the umask. An existing name is accepted only after lstat, which
    // does not follow a symbolic link, so a link to a folder is refused rather than used.
    if (path.empty()) return win32::kErrorPathNotFound;
    if (::mkdir(path.c_str(), 0700) == 0) return win32::kErrorSuccess;
    if (errno != EEXIST) return win32::win32ErrorFromErrno(errno);
    struct stat entry{};
    if (::lstat(path.c_str(), &entry) != 0) return win32::win32ErrorFromErrno(errno);
    // Ownership is compared with the effective user, so a folder that another user made first at
    // this name is refused.
    if (!S_ISDIR(entry.st_mode) || entry.st_uid != ::geteuid()) return win32::kErrorAccessDenied;
    return win32::kErrorSuccess;
}

win32::Win32Error removeDirectory(const std::string& path)
{
    if (path.empty()) {
        return win32::kErrorPathNotFound;
    }
    return ::rmdir(path.c_str()) == 0 ? win32::kErrorSuccess : win32ErrorForPath(errno, path);
}

win32::Win32Error getCurrentDirectory(std::string& path)
{
    struct FreeText {
        void operator()(char* text) const { std::free(text); }
    };
    // getcwd with a null buffer and size 0 allocates a buffer of the needed length. FreeText hands
    // it back to free on every return path.
    const std::unique_ptr<char, FreeText> folder(::getcwd(nullptr, 0));
    if (folder == nullptr) {
        return win32::win32ErrorFromErrno(errno);
    }
    path = folder.get();
    return win32::kErrorSuccess;
}

win32::Win32Error setCurrentDirectory(const std::string& path)
{
    if (path.empty()) {
        return win32::kErrorPathNotFound;
    }
    return ::chdir(path.c_str()) == 0 ? win32::kErrorSuccess : win32ErrorForPath(errno, path);
}

}  // namespace platform::file
