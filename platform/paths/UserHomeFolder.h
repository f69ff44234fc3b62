#pragma once
// The user's home folder, the base of the XDG folders.

#include <filesystem>

namespace platform::paths {

// $HOME when it is an absolute path, else the home folder of the effective
// user's password entry; empty when neither is known. Read on every call, so
// tests can move it.
std::filesystem::path userHomeFolder();

}  // namespace platform::paths
