#pragma once
// Where the hives of the registry stand-in live, and the root keys of their views.
//
// Folders, one sub-folder per hive ("HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
// "HKEY_CLASSES_ROOT", "HKEY_USERS"):
//   - by default, HKEY_CURRENT_USER under the user folder
//     $XDG_CONFIG_HOME/morvane-registry (else ~/.config/morvane-registry) and
//     the other three under the machine folder /var/lib/morvane-registry, which
//     only root may write: a normal user reads machine keys but gets access
//     denied (5) on writing, as on Windows;
//   - the environment variable QV_REGISTRY_ROOT, when set and not empty, puts
//     all four under that one folder;
//   - setRootFolder does the same for this process and wins over both.
// A hive folder holds one folder per registry view, "View64" and "View32":
// separate trees, as on a 64-bit Windows. Each is the root key of its tree
// (see KeyFolder). Folders are made on first use: the user's with mode 0700,
// the machine's with 0755; keys below take the mode of their parent.

#include "platform/registry/KeyFolder.h"
#include "platform/registry/RegistryConstants.h"
#include "platform/registry/RegistryErrors.h"

#include <filesystem>
#include <string>

namespace platform::registry {

class RegistryStore {
public:
    static void setRootFolder(const std::filesystem::path& folder);
    // Back to QV_REGISTRY_ROOT or the default folders.
    static void resetRootFolder();

    // The one folder that holds every hive when setRootFolder or
    // QV_REGISTRY_ROOT moved them; empty when the default folders are in use.
    static std::filesystem::path commonRootFolder();
    static std::filesystem::path userRootFolder();
    static std::filesystem::path machineRootFolder();
    // Empty for a value that is not one of the four predefined keys.
    static std::filesystem::path hiveFolder(PredefinedKey key);
    // The root folder of a hive's view (viewFlags as openViewRoot takes
    // them); empty for an unknown key or both view flags.
    static std::filesystem::path viewFolder(PredefinedKey key, std::uint32_t viewFlags);
    // viewFolder as text, built with no path object: every cached key open
    // asks for it.
    static std::string viewFolderText(PredefinedKey key, std::uint32_t viewFlags);

    // Opens the root key of a hive's view, making its folders first if they
    // are missing. viewFlags: kKeyWow64_64Key, kKeyWow64_32Key or neither (the
    // process's own view); both answer kErrorInvalidParameter, an unknown key
    // kErrorInvalidHandle. When the folders cannot be made, a writer gets the
    // reason (5 for a hive it may not write) and a reader kErrorFileNotFound:
    // there is nothing to read. Used by RegistryKey.
    static Win32Error openViewRoot(PredefinedKey key, std::uint32_t viewFlags, bool forWriting, KeyFolder& root);
};

}  // namespace platform::registry
