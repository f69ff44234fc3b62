#pragma once
// Where the data-protection keys live.
//
// The user key sits in the user's configuration folder beside the registry
// hives, the machine key in the machine-wide folder beside the
// HKEY_LOCAL_MACHINE hive (writable by root only, as on Windows only
// administrators and the system reach the machine key's store). Each key has a
// folder of its own, so the registry stand-in never sees key files among its
// hive folders.
//
//   registry root moved:   <root>/dpapi/user.key and <root>/dpapi/machine.key
//   otherwise:             <user config folder>/morvane-dpapi/user.key and
//                          /var/lib/morvane-dpapi/machine.key
//
// The registry root is the one the registry store uses (QV_REGISTRY_ROOT or
// RegistryStore::setRootFolder), read on every call, so both keys move with
// it, in tests too.

#include <filesystem>

namespace platform::dpapi {

// The per-user key file; empty when no user configuration folder is known.
std::filesystem::path defaultUserKeyFile();

// The per-machine key file.
std::filesystem::path defaultMachineKeyFile();

}  // namespace platform::dpapi
