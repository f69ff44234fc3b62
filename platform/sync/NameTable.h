#pragma once
// The in-process table of named kernel objects.
//
// Names follow the Windows object namespace: "Local\" + name and a bare name
// are the same object in the session namespace, "Global\" + name lives in the
// global one; comparison is case-sensitive. Creating a name that exists opens
// the existing object and answers kErrorAlreadyExists (183); a name held by an
// object of another kind answers kErrorInvalidHandle (6). The table holds no
// reference: an object leaves it with its last handle.
//
// Nothing here is visible to other processes, so nothing is openable by other
// users whatever security the caller asks for.

#include "platform/sync/KernelObject.h"
#include "platform/sync/SyncCodes.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform::sync {

// What a create call answers: the object with kErrorSuccess (created) or
// kErrorAlreadyExists (opened); with any other error no object.
template <class T>
struct Created
{
    std::shared_ptr<T> object;
    uint32_t error = kErrorSuccess;
};

class NameTable
{
public:
    static NameTable& instance();

    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;

    // Opens the object of that name, or stores the one that make() builds.
    // An empty name builds an unnamed object. Errors besides the two above:
    // kErrorPathNotFound for a "\" after the prefix, kErrorInvalidName for a
    // prefix without a name, kErrorFilenameExceedsRange above 260 characters.
    template <class T, class Make>
    Created<T> createOrOpen(std::u16string_view name, Make&& make)
    {
        if (name.empty()) return {make(), kErrorSuccess};

        std::u16string key;
        if (const uint32_t error = _keyOf(name, key); error != kErrorSuccess) return {nullptr, error};

        // Declared before the guard: if this is the last handle of an object of
        // another kind, its destructor must run after the table is unlocked.
        std::shared_ptr<KernelObject> existing;
        std::lock_guard guard(_lock);
        auto found = _entries.find(key);
        if (found != _entries.end()) {
            if ((existing = found->second.lock())) {
                std::shared_ptr<T> same = std::dynamic_pointer_cast<T>(existing);
                if (!same) return {nullptr, kErrorInvalidHandle};
                return {std::move(same), kErrorAlreadyExists};
            }
        }
        std::shared_ptr<T> created = make();
        created->_nameTableKey = key;
        _entries[std::move(key)] = created;
        return {std::move(created), kErrorSuccess};
    }

    // Drops an entry whose object is gone; called by the object's destructor.
    void forget(const std::u16string& key);

private:
    NameTable() = default;

    static uint32_t _keyOf(std::u16string_view name, std::u16string& key);

    std::mutex _lock;
    std::unordered_map<std::u16string, std::weak_ptr<KernelObject>> _entries;
};

} // namespace platform::sync
