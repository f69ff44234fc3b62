/*
 * Maps a Windows CSIDL value, with its 0xFF00 flag bits removed, to a Linux folder.
 * hasSpecialFolder accepts exactly the seven ids that specialFolderPath resolves, so the two
 * switches must change together. specialFolderPath asks the paths helpers for each folder and then
 * normalizes the result lexically.
 */
#include "platform/shell/SpecialFolders.h"

#include "platform/paths/UserConfigFolder.h"
#include "platform/paths/UserHomeFolder.h"
#include "platform/paths/XdgUserFolders.h"

namespace platform::shell {

bool hasSpecialFolder(std::uint32_t csidl)
{
    // Masking first means kCsidlFlagCreate | kCsidlPersonal (0x8005) still counts as id 5.
    switch (csidl & ~kCsidlFlagMask) {
    case kCsidlPersonal:
    case kCsidlDesktopDirectory:
    case kCsidlAppData:
    case kCsidlLocalAppData:
    case kCsidlInternetCache:
    case kCsidlCommonAppData:
    case kCsidlProfile:
        return true;
    default:
        return false;
    }
}

std::filesystem::path specialFolderPath(std::uint32_t csidl)
{
    std::filesystem::path folder;
    switch (csidl & ~kCsidlFlagMask) {
    case kCsidlPersonal:
        folder = paths::userNamedFolder("XDG_DOCUMENTS_DIR", "Documents");
        break;
    case kCsidlDesktopDirectory:
        folder = paths::userNamedFolder("XDG_DESKTOP_DIR", "Desktop");
        break;
    case kCsidlAppData:
        folder = paths::userConfigFolder();
        break;
    case kCsidlLocalAppData:
        folder = paths::userDataFolder();
        break;
    case kCsidlInternetCache:
        folder = paths::userCacheFolder();
        break;
    case kCsidlCommonAppData:
        folder = "/var/lib";
        break;
    case kCsidlProfile:
        folder = paths::userHomeFolder();
        break;
    default:
        return {};
    }
    // A helper that cannot find the home folder answers empty, and that stays empty rather than
    // being normalized.
    if (folder.empty()) {
        return {};
    }
    // As Windows gives them: no "." or ".." parts, no separator at the end.
    folder = folder.lexically_normal();
    // A trailing separator leaves an empty filename: "/home/u/Documents/" has none, so parent_path
    // gives "/home/u/Documents". The root "/" has no relative path and is kept.
    if (folder.has_relative_path() && !folder.has_filename()) {
        folder = folder.parent_path();
    }
    return folder;
}

}  // namespace platform::shell
