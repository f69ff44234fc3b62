#pragma once
// The temporary folder of the stand-ins (GetTempPathW on Windows).

#include <filesystem>

namespace platform::paths {

// $TMPDIR when it is set and not empty, else "/tmp"; the text as it is, without
// a trailing "/" added and without checking that the folder exists (Windows
// does not check either). The environment is read on every call, so tests can
// move the folder.
std::filesystem::path tempFolder();

}  // namespace platform::paths
