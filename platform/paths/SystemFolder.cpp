#include "platform/paths/SystemFolder.h"

#include <dlfcn.h>
#include <gnu/libc-version.h>

#include <system_error>

namespace platform::paths {

namespace {

std::filesystem::path findSystemFolder()
{
    // A function that lives in the C library itself; sanitizers replace many
    // others (malloc, open) by their own in the executable.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&::gnu_get_libc_version), &info) == 0 ||
        info.dli_fname == nullptr || info.dli_fname[0] != '/') {
        return "/usr/lib";
    }
    std::error_code error;
    std::filesystem::path library = std::filesystem::canonical(info.dli_fname, error);
    if (error) {
        library = info.dli_fname;
    }
    return library.parent_path();
}

}  // namespace

const std::filesystem::path& systemFolder()
{
    static const std::filesystem::path folder = findSystemFolder();
    return folder;
}

}  // namespace platform::paths
