#pragma once
// Name patterns of the Windows file search: "*" any run of characters, "?" any
// one character, every other character literal, letters matched without regard
// to case (the Windows file systems' rule that callers rely on). A pattern that
// ends in ".*" also matches the name without an extension ("*.*" matches every
// name, "report.*" matches "report"). "." and ".." match like other names.
//
// Matching runs through fnmatch with FNM_CASEFOLD in the C.UTF-8 locale of the
// calling thread only, so "?" stands for one UTF-8 character and non-ASCII
// letters fold too, whatever the process locale is.

#include <string>

namespace platform::file {

bool matchesFilePattern(const std::string& pattern, const std::string& name);

}  // namespace platform::file
