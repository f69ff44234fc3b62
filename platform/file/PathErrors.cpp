/*
 * Splits paths into a parent folder and a last part, ignoring trailing slashes. It uses the parent
 * to refine ENOENT: only when the parent exists as a folder is the file itself missing (2),
 * otherwise the path is (3).
 */
#include "platform/file/PathErrors.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/win32/Win32ErrorFromErrno.h"

namespace platform::file {

namespace {

std::string::size_type endWithoutTrailingSlashes(const std::string& path)
{
    std::string::size_type end = path.size();
    // The loop stops at length 1, so "/" and "//" keep their root.
    while (end > 1 && path[end - 1] == '/') {
        --end;
    }
    return end;
}

}  // namespace

std::string parentFolderOf(const std::string& path)
{
    const std::string::size_type end = endWithoutTrailingSlashes(path);
    // For example "a/b//" ends at 3, its last slash is at 1, and the parent is "a"; "b" alone has
    // no slash and gives ".".
    const std::string::size_type slash = path.rfind('/', end == 0 ? 0 : end - 1);
    if (slash == std::string::npos) {
        return ".";
    }
    std::string::size_type folderEnd = slash;
    while (folderEnd > 0 && path[folderEnd - 1] == '/') {
        --folderEnd;
    }
    return folderEnd == 0 ? std::string("/") : path.substr(0, folderEnd);
}

std::string lastComponentOf(const std::string& path)
{
    const std::string::size_type end = endWithoutTrailingSlashes(path);
    // The empty path and the root have no last part.
    if (end == 0 || (end == 1 && path[0] == '/')) {
        return {};
    }
    const std::string::size_type slash = path.rfind('/', end - 1);
    const std::string::size_type start = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(start, end - start);
}

win32::Win32Error win32ErrorForPath(int errnoValue, const std::string& path)
{
    if (errnoValue != ENOENT) {
        return win32::win32ErrorFromErrno(errnoValue);
    }
    if (path.empty()) {
        return win32::kErrorPathNotFound;
    }
    struct stat status {};
    // stat follows links, so a parent that is a link to a folder counts as a folder.
    if (::stat(parentFolderOf(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return win32::kErrorFileNotFound;
    }
    return win32::kErrorPathNotFound;
}

}  // namespace platform::file
