/*
 * Resolves shell special-folder ids to Linux paths. All three public calls go through
 * resolveFolder: it checks the id, may create the folder, then checks that it exists, is a folder
 * and fits kMaxPath. getFolderPath and getSpecialFolderLocation turn its Win32 error into an
 * HRESULT, mapping a bad id to E_INVALIDARG and a missing folder to E_FAIL. An ItemIdList carries
 * the resolved path, and only getSpecialFolderLocation can fill it.
 */
#include "platform/shell/ShellFolders.h"

#include "platform/shell/ShellErrors.h"
#include "platform/shell/SpecialFolders.h"
#include "platform/text/NativeText.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace platform::shell {

namespace {

// Makes every missing level of the folder, private to the user as the XDG
// rules ask of the folders they name.
std::uint32_t createFolder(const std::filesystem::path& folder)
{
    std::filesystem::path level;
    // Walks the path one component at a time, so "/home/u/.config" tries /home, /home/u, then
    // /home/u/.config.
    for (const std::filesystem::path& part : folder) {
        level /= part;
        // The root itself is never passed to mkdir.
        if (level == level.root_path()) {
            continue;
        }
        // EEXIST is accepted for any existing entry, including a file. The later stat in
        // resolveFolder turns that case into kErrorDirectory.
        if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
            return shellErrorFromErrno(errno);
        }
    }
    return kErrorSuccess;
}

// The shared core of the three methods; answers a Win32 error.
std::uint32_t resolveFolder(std::uint32_t csidl, bool create, std::u16string& path)
{
    if (!hasSpecialFolder(csidl)) {
        return kErrorInvalidParameter;
    }
    const std::filesystem::path folder = specialFolderPath(csidl);
    // An empty path means the folder has no location here, for example when the home folder is
    // unknown.
    if (folder.empty()) {
        return kErrorPathNotFound;
    }
    if (create) {
        if (std::uint32_t error = createFolder(folder); error != kErrorSuccess) {
            return error;
        }
    }
    struct stat status {};
    // stat follows links, so a link to a folder counts as a folder, and a link loop gives ELOOP
    // and so kErrorPathNotFound.
    if (::stat(folder.c_str(), &status) != 0) {
        return shellErrorFromErrno(errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        return kErrorDirectory;
    }
    std::u16string text = text::fromNativeText(folder.native());
    // Leaves room for the terminating null of a MAX_PATH buffer: 259 characters pass, 260 fail.
    if (text.size() >= kMaxPath) {
        return kErrorFilenameExceedsRange;
    }
    path = std::move(text);
    return kErrorSuccess;
}

std::int32_t hresultOfFolderError(std::uint32_t error)
{
    switch (error) {
    case kErrorInvalidParameter:
        return kEInvalidArg;
    case kErrorFileNotFound:
        // kErrorPathNotFound is not caught here, so it becomes hresultFromWin32, 0x80070003.
        return kEFail;  // the id is valid, its folder does not exist
    default:
        return hresultFromWin32(error);
    }
}

}  // namespace

std::int32_t getFolderPath(std::uint32_t csidl, std::u16string& path)
{
    // The create request travels as a flag bit inside the id; resolveFolder still receives the
    // whole id.
    return hresultOfFolderError(resolveFolder(csidl, (csidl & kCsidlFlagCreate) != 0, path));
}

std::uint32_t getSpecialFolderPath(std::uint32_t csidl, bool create, std::u16string& path)
{
    return resolveFolder(csidl, create, path);
}

std::int32_t getSpecialFolderLocation(std::uint32_t csidl, ItemIdList& list)
{
    std::u16string path;
    // The location call never creates the folder, so a missing one fails with E_FAIL.
    if (std::uint32_t error = resolveFolder(csidl, false, path); error != kErrorSuccess) {
        return hresultOfFolderError(error);
    }
    list._path = std::move(path);
    return kSOk;
}

std::uint32_t getPathFromIdList(const ItemIdList& list, std::u16string& path)
{
    // A list that getSpecialFolderLocation never filled holds an empty path and is rejected here.
    if (list.path().empty()) {
        return kErrorInvalidParameter;
    }
    path = list.path();
    return kErrorSuccess;
}

}  // namespace platform::shell
