#pragma once
// The user's XDG folders besides the configuration folder (UserConfigFolder.h):
// the base folders for data and cache, and the named user folders (documents,
// desktop) that xdg-user-dirs records in "user-dirs.dirs" of the
// configuration folder.
//
// Like every XDG lookup, each call reads the environment and the file anew, a
// relative value is ignored (it would depend on the working folder), and an
// empty path means that the home folder is unknown.

#include <filesystem>
#include <string_view>

namespace platform::paths {

// $XDG_DATA_HOME, else "$HOME/.local/share".
std::filesystem::path userDataFolder();

// $XDG_CACHE_HOME, else "$HOME/.cache".
std::filesystem::path userCacheFolder();

// The user folder that "user-dirs.dirs" names under `key` (such as
// "XDG_DOCUMENTS_DIR"), a line of the form KEY="$HOME/sub/folder" or
// KEY="/absolute/folder" (the last such line wins); else "$HOME/" followed by
// defaultName.
std::filesystem::path userNamedFolder(std::string_view key, std::string_view defaultName);

}  // namespace platform::paths
