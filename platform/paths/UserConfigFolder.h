#pragma once
// The user's configuration folder, as the XDG base-directory rules define it.

#include <filesystem>

namespace platform::paths {

// $XDG_CONFIG_HOME when it is set to an absolute path, else "$HOME/.config",
// else the home folder of the effective user's password entry followed by
// ".config". Empty when none of these is known. The environment is read on
// every call, so tests can move the folder.
std::filesystem::path userConfigFolder();

}  // namespace platform::paths
