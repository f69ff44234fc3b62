/*
 * Resolves the two store folders, each from its environment variable when that is set and
 * non-empty, else from a built-in default.
 */
#include "platform/certstore/CertificateStoreLocation.h"

#include "platform/paths/UserConfigFolder.h"

#include <cstdlib>

namespace platform::certstore {

namespace {

std::filesystem::path fromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return (value != nullptr && value[0] != '\0') ? std::filesystem::path(value) : std::filesystem::path();
}

}  // namespace

std::filesystem::path machineStoreFolder()
{
    if (auto folder = fromEnvironment("QV_CERT_STORE_MACHINE"); !folder.empty()) {
        return folder;
    }
    return "/etc/ssl/certs";
}

std::filesystem::path userStoreFolder()
{
    if (auto folder = fromEnvironment("QV_CERT_STORE_USER"); !folder.empty()) {
        return folder;
    }
    auto configFolder = platform::paths::userConfigFolder();
    // Without a user configuration folder the user store path is empty, and a chain engine then
    // searches only the machine store.
    if (configFolder.empty()) {
        return {};
    }
    return configFolder / "morvane-certificates";
}

}  // namespace platform::certstore
