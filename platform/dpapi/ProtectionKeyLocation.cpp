#include "platform/dpapi/ProtectionKeyLocation.h"

#include "platform/paths/UserConfigFolder.h"

#include <cstdlib>

namespace platform::dpapi {

namespace {

std::filesystem::path registryRootOverride()
{
    const char* root = std::getenv("QV_REGISTRY_ROOT");
    if (root == nullptr || root[0] == '\0') {
        return {};
    }
    return root;
}

}  // namespace

std::filesystem::path defaultUserKeyFile()
{
    if (auto root = registryRootOverride(); !root.empty()) {
        return root / "dpapi" / "user.key";
    }
    auto configFolder = platform::paths::userConfigFolder();
    if (configFolder.empty()) {
        return {};
    }
    return configFolder / "morvane-dpapi" / "user.key";
}

std::filesystem::path defaultMachineKeyFile()
{
    if (auto root = registryRootOverride(); !root.empty()) {
        return root / "dpapi" / "machine.key";
    }
    return "/var/lib/morvane-dpapi/machine.key";
}

}  // namespace platform::dpapi
