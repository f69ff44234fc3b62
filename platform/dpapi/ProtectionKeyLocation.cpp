/*
 * Chooses the key file paths, asking the registry store for its common root on every call, so both
 * keys follow that root whenever one is set.
 */
#include "platform/dpapi/ProtectionKeyLocation.h"

#include "platform/paths/UserConfigFolder.h"
#include "platform/registry/RegistryStore.h"

namespace platform::dpapi {

std::filesystem::path defaultUserKeyFile()
{
    if (auto root = platform::registry::RegistryStore::commonRootFolder(); !root.empty()) {
        return root / "dpapi" / "user.key";
    }
    auto configFolder = platform::paths::userConfigFolder();
    // An empty result makes ProtectionKeyFile::load answer kErrorPathNotFound rather than touch
    // any file.
    if (configFolder.empty()) {
        return {};
    }
    return configFolder / "morvane-dpapi" / "user.key";
}

std::filesystem::path defaultMachineKeyFile()
{
    if (auto root = platform::registry::RegistryStore::commonRootFolder(); !root.empty()) {
        return root / "dpapi" / "machine.key";
    }
    return "/var/lib/morvane-dpapi/machine.key";
}

}  // namespace platform::dpapi
