#pragma once
// Where the trusted certificates of the two stores live. Both are folders in
// OpenSSL's CA-folder layout: PEM files named by subject-name hash
// ("<8 hex digits>.<n>", as `openssl rehash` writes them).
//
//   machine store: $QV_CERT_STORE_MACHINE, else /etc/ssl/certs (Debian's
//                  ca-certificates)
//   user store:    $QV_CERT_STORE_USER, else
//                  <user config folder>/morvane-certificates
//
// The environment is read on every call, so tests point both stores at a CA
// they made.

#include <filesystem>

namespace platform::certstore {

std::filesystem::path machineStoreFolder();

// Empty when no user configuration folder is known.
std::filesystem::path userStoreFolder();

}  // namespace platform::certstore
