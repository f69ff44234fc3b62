#pragma once
// A folder's place on its file system (device and inode numbers). It names
// the same folder only while someone holds that folder open: a deleted
// folder's numbers may be given to a new one.

#include <sys/types.h>

#include <compare>

namespace platform::registry {

struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    bool isSet() const noexcept { return inode != 0; }
    auto operator<=>(const FolderIdentity&) const = default;
};

}  // namespace platform::registry
