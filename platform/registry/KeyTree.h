#pragma once
// Walking, creating and deleting keys along paths below an open key.
//
// Locks are taken parent before child, one key's at a time while walking, so
// no two operations wait on each other in a circle. A deletion first removes
// the key from its parent's table (one atomic write: the key is gone for every
// reader), then empties its folder under its lock, so that a writer that held
// the key open finds it deleted (1018). An operation cut short by a crash
// leaves at most a folder that no table names; the next creation of a key with
// that folder name clears it.

#include "platform/registry/KeyFolder.h"
#include "platform/registry/RegistryErrors.h"

#include <string_view>
#include <vector>

namespace platform::registry {

class KeyTree {
public:
    using Names = std::vector<std::u16string_view>;

    // Opens the key at names below start: 2 when one of them is missing.
    static Win32Error open(const KeyFolder& start, const Names& names, KeyFolder& key);
    // Opens the key, creating every missing key on the way; created tells
    // whether the last one was made by this call.
    static Win32Error create(const KeyFolder& start, const Names& names, KeyFolder& key, bool& created);
    // Deletes the sub-key of parent named name: 2 when missing; 5 when it has
    // sub-keys and wholeTree is false, else everything below it goes too.
    static Win32Error deleteSubKey(const KeyFolder& parent, std::u16string_view name, bool wholeTree);
    // Deletes every value and sub-key of the key, keeping the key.
    static Win32Error clear(const KeyFolder& key);
};

}  // namespace platform::registry
