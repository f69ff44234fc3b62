/*
 * Gives the program's version as the file version of the executable, found by name, and no version
 * for any other module.
 */
#include "platform/loader/ModuleVersion.h"

#include "platform/process/ProcessEntry.h"

#include <string>

namespace platform::loader {

namespace {

bool equalsIgnoringAsciiCase(std::string_view left, std::string_view right)
{
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(left[i]) != fold(right[i])) return false;
    }
    return true;
}

bool isExecutable(std::string_view moduleName)
{
    // An empty name means the executable, and the path is not looked up.
    if (moduleName.empty()) return true;
    const std::string path = process::currentExecutablePath();
    if (path.empty()) return false;
    if (moduleName == path) return true;
    // With no "/", rfind gives npos and npos + 1 wraps to 0, so the whole path is compared.
    const std::string_view fileName = std::string_view(path).substr(path.rfind('/') + 1);
    return equalsIgnoringAsciiCase(moduleName, fileName);
}

}  // namespace

bool moduleFileVersion(std::string_view moduleName, std::uint32_t& versionMS, std::uint32_t& versionLS)
{
    versionMS = 0;
    versionLS = 0;
    if (!isExecutable(moduleName)) return false;
    // {8, 0, 49, 0} give versionMS 0x00080000 and versionLS 0x00310000.
    versionMS = static_cast<std::uint32_t>(kProgramVersion[0]) << 16 | kProgramVersion[1];
    versionLS = static_cast<std::uint32_t>(kProgramVersion[2]) << 16 | kProgramVersion[3];
    return true;
}

}  // namespace platform::loader
