/*
 * Works out the hive folders from the in-process override, then QV_REGISTRY_ROOT, then the
 * per-user and machine defaults, and opens a view's root key, making its folders on demand. Paths
 * are assembled as plain strings by joined; the std::filesystem::path accessors wrap the same
 * text. The override has its own mutex, so setRootFolder may run while other threads open keys.
 */
#include "platform/registry/RegistryStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform::registry {

namespace {

constexpr const char* kStoreFolderName = "morvane-registry";
constexpr const char* kDefaultMachineRoot = "/var/lib/morvane-registry";
constexpr mode_t kUserMode = 0700;
constexpr mode_t kMachineMode = 0755;

std::mutex& overrideMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::optional<std::filesystem::path>& rootOverride()
{
    // An empty optional means no override; it is read and written only under overrideMutex.
    static std::optional<std::filesystem::path> folder;
    return folder;
}

// The folders are built as text, as the path operator "/" would join them:
// every cached key open asks for its view's folder.
std::optional<std::string> commonRoot()
{
    {
        std::lock_guard lock(overrideMutex());
        if (rootOverride()) {
            return rootOverride()->native();
        }
    }
    // The variable is read on every call, so a change to the environment shows on the next open
    // unless an override is set.
    const char* environment = std::getenv("QV_REGISTRY_ROOT");
    if (environment != nullptr && *environment != '\0') {
        return std::string(environment);
    }
    return std::nullopt;
}

// folder / name for a relative name: a separator unless folder is empty or ends with one.
std::string joined(std::string folder, std::string_view name)
{
    // Example: "/a" and "b" give "/a/b", "/a/" gives the same, and an empty folder gives just "b".
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    folder += name;
    return folder;
}

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    // A HOME that is not absolute is ignored and the password database is asked instead; "/" is
    // the last resort.
    if (home != nullptr && *home == '/') {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return "/";
}

const char* hiveFolderName(PredefinedKey key)
{
    switch (key) {
    case PredefinedKey::ClassesRoot:
        return "HKEY_CLASSES_ROOT";
    case PredefinedKey::CurrentUser:
        return "HKEY_CURRENT_USER";
    case PredefinedKey::LocalMachine:
        return "HKEY_LOCAL_MACHINE";
    case PredefinedKey::Users:
        return "HKEY_USERS";
    }
    // Reached only for a value outside the four enumerators; callers turn nullptr into an empty
    // path.
    return nullptr;
}

std::string userRootText()
{
    if (auto root = commonRoot()) {
        return std::move(*root);
    }
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative XDG_CONFIG_HOME.
    std::string base = (config != nullptr && *config == '/') ? std::string(config) : joined(homeFolder(), ".config");
    return joined(std::move(base), kStoreFolderName);
}

std::string machineRootText()
{
    if (auto root = commonRoot()) {
        return std::move(*root);
    }
    return kDefaultMachineRoot;
}

// Empty for a value that is not one of the four predefined keys.
std::string hiveFolderText(PredefinedKey key)
{
    const char* name = hiveFolderName(key);
    if (name == nullptr) {
        return {};
    }
    // Only HKEY_CURRENT_USER goes under the user root; with an override, both roots are the same
    // folder.
    return joined(key == PredefinedKey::CurrentUser ? userRootText() : machineRootText(), name);
}

// mkdir -p, with the given mode for every folder it makes.
Win32Error makeFolders(const std::filesystem::path& folder, mode_t mode)
{
    std::filesystem::path partial;
    for (const std::filesystem::path& part : folder) {
        partial /= part;
        // For an absolute path the first part is "/", whose mkdir fails with EEXIST and is passed
        // over. Folders that already exist keep their mode, and new ones get mode reduced by the
        // umask.
        if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) {
            return registryErrorFromErrno(errno);
        }
    }
    return kErrorSuccess;
}

}  // namespace

void RegistryStore::setRootFolder(const std::filesystem::path& folder)
{
    std::lock_guard lock(overrideMutex());
    rootOverride() = folder;
}

void RegistryStore::resetRootFolder()
{
    std::lock_guard lock(overrideMutex());
    rootOverride().reset();
}

std::filesystem::path RegistryStore::commonRootFolder()
{
    return commonRoot().value_or(std::string());
}

std::filesystem::path RegistryStore::userRootFolder()
{
    return userRootText();
}

std::filesystem::path RegistryStore::machineRootFolder()
{
    return machineRootText();
}

std::filesystem::path RegistryStore::hiveFolder(PredefinedKey key)
{
    return hiveFolderText(key);
}

std::string RegistryStore::viewFolderText(PredefinedKey key, std::uint32_t viewFlags)
{
    const bool wants64 = (viewFlags & kKeyWow64_64Key) != 0;
    const bool wants32 = (viewFlags & kKeyWow64_32Key) != 0;
    std::string hive = hiveFolderText(key);
    if (hive.empty() || (wants64 && wants32)) {
        return {};
    }
    // Pointer size gives the build's own view: with neither flag, a 64-bit build uses View64 and a
    // 32-bit build View32; kKeyWow64_32Key picks View32 on either.
    const bool nativeIs64 = sizeof(void*) == 8;
    const bool use64 = wants64 || (!wants32 && nativeIs64);
    return joined(std::move(hive), use64 ? "View64" : "View32");
}

std::filesystem::path RegistryStore::viewFolder(PredefinedKey key, std::uint32_t viewFlags)
{
    return viewFolderText(key, viewFlags);
}

Win32Error RegistryStore::openViewRoot(PredefinedKey key, std::uint32_t viewFlags, bool forWriting, KeyFolder& root)
{
    const std::filesystem::path hive = hiveFolder(key);
    if (hive.empty()) {
        return kErrorInvalidHandle;
    }
    // Checked here rather than through the empty viewFolder result, so an unknown key and both
    // flags set get their separate errors.
    const bool wants64 = (viewFlags & kKeyWow64_64Key) != 0;
    const bool wants32 = (viewFlags & kKeyWow64_32Key) != 0;
    if (wants64 && wants32) {
        return kErrorInvalidParameter;
    }
    const std::filesystem::path view = viewFolder(key, viewFlags);

    UniqueFd folder(::open(view.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.isValid()) {
        // Only a missing folder is made; any other open error, such as access denied, is returned
        // as it is.
        if (errno != ENOENT) {
            return registryErrorFromErrno(errno);
        }
        const Win32Error made = makeFolders(view, key == PredefinedKey::CurrentUser ? kUserMode : kMachineMode);
        if (made != kErrorSuccess) {
            // Example: a normal user reading HKEY_LOCAL_MACHINE before the machine folder exists
            // gets kErrorFileNotFound, while writing gets the mkdir error.
            return forWriting ? made : kErrorFileNotFound;
        }
        folder.reset(::open(view.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder.isValid()) {
            return registryErrorFromErrno(errno);
        }
    }
    KeyFolder opened(std::move(folder));
    // A view root needs its key file as well as its folder; the same split between reader and
    // writer applies when the file cannot be made.
    const Win32Error result = opened.createKeyFileIfMissing();
    if (result != kErrorSuccess) {
        return forWriting ? result : kErrorFileNotFound;
    }
    // root is assigned only on success, so a failure leaves the caller's KeyFolder as it was.
    root = std::move(opened);
    return kErrorSuccess;
}

}  // namespace platform::registry
