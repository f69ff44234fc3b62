#pragma once
// Holds the exclusive lock of one key folder until destroyed or released.

#include "platform/registry/UniqueFd.h"

namespace platform::registry {

class KeyFolderLock {
public:
    KeyFolderLock() noexcept = default;
    KeyFolderLock(KeyFolderLock&&) noexcept = default;
    KeyFolderLock& operator=(KeyFolderLock&&) noexcept = default;
    KeyFolderLock(const KeyFolderLock&) = delete;
    KeyFolderLock& operator=(const KeyFolderLock&) = delete;
    ~KeyFolderLock() = default;  // closing the descriptor drops the flock

    bool isHeld() const noexcept { return _descriptor.isValid(); }
    void release() noexcept
    {
        _descriptor.reset();
        _listed = false;
    }

private:
    friend class KeyFolder;
    UniqueFd _descriptor;
    bool _listed = false;  // KeyFolder::removeLitter has read the descriptor's listing
};

}  // namespace platform::registry
