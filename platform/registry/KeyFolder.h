#pragma once
// One key of the store on disk: a folder holding the key file (see KeyRecord)
// and one sub-folder per sub-key. All access goes through the folder's open
// descriptor and *at() calls, so no key or value name is ever part of a path.
//
// Writes replace the key file atomically (temporary file in the same folder,
// fsync, rename, fsync of the folder): a reader or a crash sees the old or
// the new file, never a mix. Read-modify-write sequences run under lock().

#include "platform/registry/KeyRecord.h"
#include "platform/registry/RegistryErrors.h"
#include "platform/registry/UniqueFd.h"

#include <string>

namespace platform::registry {

class KeyFolderLock;

class KeyFolder {
public:
    static constexpr const char* kKeyFileName = "key";

    KeyFolder() noexcept = default;
    explicit KeyFolder(UniqueFd folder) noexcept : _folder(std::move(folder)) {}

    bool isOpen() const noexcept { return _folder.isValid(); }
    int fd() const noexcept { return _folder.get(); }

    // kErrorKeyDeleted when the key file is gone (the key was deleted),
    // kErrorBadDatabase when it is damaged, 5 when it may not be read.
    Win32Error read(KeyRecord& record) const;
    Win32Error write(const KeyRecord& record) const;

    // An exclusive lock over this key's read-modify-write sequences, held by
    // threads of this process and by other processes alike (flock on a fresh
    // open file description of the folder).
    Win32Error lock(KeyFolderLock& lock) const;

    // Opens the folder of a sub-key named in this key's table.
    Win32Error openChild(const std::string& folderName, KeyFolder& child) const;
    // Makes the folder of a new sub-key with an empty key file; a folder left
    // under that name by an interrupted operation is removed first. Call under
    // lock(): then no folder outside the key's table is in use.
    Win32Error createChild(const std::string& folderName, KeyFolder& child) const;
    // Removes a sub-key's folder: its key file first (so that open handles see
    // the key deleted), then whatever else is left in it. Call under lock(),
    // after the sub-key has left the table.
    Win32Error removeChild(const std::string& folderName) const;

    // Removes what interrupted writers left in this folder: temporary key files
    // whose writer is gone (its process no longer runs, or the file is older
    // than any write in progress can be) and sub-key folders that the table,
    // just read, does not name. Call with this folder's lock held (lock()),
    // before changing the table: then no such folder is in use. Best effort:
    // what cannot go stays.
    void removeLitter(const KeyRecord& table, KeyFolderLock& lock) const;

    // Writes an empty key file unless one exists; never replaces one.
    Win32Error createKeyFileIfMissing() const;

    // Checks the rights that a Win32 access mask needs on this folder for the
    // effective user: read rights for the query/enumerate/notify bits, write
    // rights for the set/create/delete bits. kErrorAccessDenied when missing.
    Win32Error checkAccess(std::uint32_t access) const;

    Win32Error duplicate(KeyFolder& copy) const;

private:
    Win32Error _writeTemporary(const std::vector<std::uint8_t>& bytes, std::string& temporaryName) const;
    unsigned _folderMode() const;

    UniqueFd _folder;
};

}  // namespace platform::registry
