#pragma once
// The file version of a module of this process, as GetModuleHandleW,
// GetModuleFileNameW and the version resource (VS_FIXEDFILEINFO) give it.
// Our libraries are linked into the executable, so the executable is the one
// module of the program, and it carries the program's version; other modules
// (system libraries) have no version resource here.

#include <cstdint>
#include <string_view>

namespace platform::loader {

// The program's version, major.minor.build.revision.
inline constexpr std::uint16_t kProgramVersion[4] = {8, 0, 49, 0};

// The module is the executable when the name is empty, its full path, or its
// file name (ASCII case ignored). Then versionMS and versionLS receive
// dwFileVersionMS and dwFileVersionLS and the answer is true; otherwise both
// are 0 and the answer false.
bool moduleFileVersion(std::string_view moduleName, std::uint32_t& versionMS, std::uint32_t& versionLS);

}  // namespace platform::loader
