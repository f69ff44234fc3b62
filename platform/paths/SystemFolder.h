#pragma once
// The "system folder" of the stand-ins: where GetSystemDirectoryW points on
// Windows, the one folder from which the runtime binds system libraries.
//
// Here it is the folder of the C library that the process runs with, for
// example "/usr/lib/x86_64-linux-gnu": a folder that only the system's
// administrator can change, found from the loaded library itself, so that no
// environment variable or working folder can move it. Without a trailing "/".

#include <filesystem>

namespace platform::paths {

// Found once, then the same for the whole run. "/usr/lib" when the C library's
// file cannot be found.
const std::filesystem::path& systemFolder();

}  // namespace platform::paths
