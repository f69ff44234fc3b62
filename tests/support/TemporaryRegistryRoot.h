#pragma once
// A fresh, empty registry root for one test: every hive of the registry
// stand-in lives under a new temporary folder while the object lives, so
// tests never touch the user's or the machine's real hives. The folder and
// everything in it are removed afterwards.

#include <filesystem>

namespace qvtest {

class TemporaryRegistryRoot {
public:
    TemporaryRegistryRoot();
    ~TemporaryRegistryRoot();

    TemporaryRegistryRoot(const TemporaryRegistryRoot&) = delete;
    TemporaryRegistryRoot& operator=(const TemporaryRegistryRoot&) = delete;

    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

}  // namespace qvtest
