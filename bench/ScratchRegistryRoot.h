#pragma once
// A fresh temporary folder that holds the registry's hives while a benchmark
// runs, so that benchmarks never touch the user's hives; removed afterwards.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/registry/RegistryStore.h"

namespace qvbench {

class ScratchRegistryRoot
{
public:
    ScratchRegistryRoot()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-registry-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) _path = pattern;
        platform::registry::RegistryStore::setRootFolder(_path);
    }
    ~ScratchRegistryRoot()
    {
        platform::registry::RegistryStore::resetRootFolder();
        std::error_code ignored;
        if (!_path.empty()) std::filesystem::remove_all(_path, ignored);
    }
    ScratchRegistryRoot(const ScratchRegistryRoot&) = delete;
    ScratchRegistryRoot& operator=(const ScratchRegistryRoot&) = delete;

    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

} // namespace qvbench
