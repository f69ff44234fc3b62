/*
 * Finds module paths. The executable's path comes from the process helper. For an address, dladdr1
 * finds the loaded module's link map entry, and its name is made canonical when possible.
 */
#include "platform/file/ModuleFileName.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/process/ProcessEntry.h"

namespace platform::file {

win32::Win32Error moduleFileName(std::string& path)
{
    std::string executable = process::currentExecutablePath();
    if (executable.empty()) {
        return win32::kErrorModNotFound;  // /proc is not mounted
    }
    path = std::move(executable);
    return win32::kErrorSuccess;
}

win32::Win32Error moduleFileNameOfAddress(const void* address, std::string& path)
{
    Dl_info info{};
    link_map* module = nullptr;
    // RTLD_DL_LINKMAP fills `module` with the link map entry; a failed lookup or a missing entry
    // gives 126.
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0 || module == nullptr) {
        return win32::kErrorModNotFound;
    }
    // The executable's own entry carries no name.
    if (module->l_name == nullptr || module->l_name[0] == '\0') {
        return moduleFileName(path);
    }
    std::error_code error;
    const std::filesystem::path full = std::filesystem::canonical(module->l_name, error);
    // When canonical fails, for example because the file is gone, the loader's recorded name is
    // returned as it is.
    path = error ? std::string(module->l_name) : full.string();
    return win32::kErrorSuccess;
}

}  // namespace platform::file
