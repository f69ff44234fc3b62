#include "platform/registry/KeyTree.h"

#include "platform/registry/KeyFolderLock.h"
#include "platform/registry/RegistryConstants.h"
#include "platform/registry/WriteFaultPoint.h"

namespace platform::registry {

namespace {

// Within a path, a key that vanished under us is simply not there.
Win32Error asMissing(Win32Error result)
{
    return result == kErrorKeyDeleted ? kErrorFileNotFound : result;
}

void purge(const KeyFolder& parent, const std::string& folderName);

// Removes a sub-key folder that is no longer in its parent's table, with every
// key below it; the caller holds the sub-key's lock. Each key below is purged
// under its own lock, so that writers still inside finish first and then find
// their key deleted.
void purgeLocked(const KeyFolder& parent, const std::string& folderName, const KeyFolder& child)
{
    KeyRecord record;
    if (child.read(record) == kErrorSuccess) {
        for (const SubKeyEntry& entry : record.subKeys()) {
            purge(child, entry.folder);
        }
    }
    // Errors leave an orphan folder; the key is gone for every reader already.
    parent.removeChild(folderName);
}

void purge(const KeyFolder& parent, const std::string& folderName)
{
    KeyFolder child;
    KeyFolderLock lock;
    if (parent.openChild(folderName, child) == kErrorSuccess && child.lock(lock) == kErrorSuccess) {
        purgeLocked(parent, folderName, child);
    } else {
        parent.removeChild(folderName);
    }
}

}  // namespace

Win32Error KeyTree::open(const KeyFolder& start, const Names& names, KeyFolder& key)
{
    if (names.empty()) {
        return start.duplicate(key);
    }
    // The walk reads through start itself; only the folders below are opened.
    KeyFolder below;
    const KeyFolder* current = &start;
    for (std::size_t i = 0; i < names.size(); ++i) {
        KeyRecord record;
        Win32Error result = current->read(record);
        if (result != kErrorSuccess) {
            return i == 0 ? result : asMissing(result);
        }
        const SubKeyEntry* entry = record.findSubKey(names[i]);
        if (entry == nullptr) {
            return kErrorFileNotFound;
        }
        KeyFolder child;
        result = current->openChild(entry->folder, child);
        if (result != kErrorSuccess) {
            return result;
        }
        below = std::move(child);
        current = &below;
    }
    key = std::move(below);
    return kErrorSuccess;
}

Win32Error KeyTree::create(const KeyFolder& start, const Names& names, KeyFolder& key, bool& created)
{
    created = false;
    if (names.empty()) {
        return start.duplicate(key);
    }
    // As open: the walk reads through start itself.
    KeyFolder below;
    const KeyFolder* current = &start;
    for (std::size_t i = 0; i < names.size(); ++i) {
        created = false;
        KeyRecord record;
        Win32Error result = current->read(record);
        const SubKeyEntry* entry = result == kErrorSuccess ? record.findSubKey(names[i]) : nullptr;
        if (result != kErrorSuccess) {
            return i == 0 ? result : asMissing(result);
        }
        KeyFolder child;
        if (entry != nullptr) {
            result = current->openChild(entry->folder, child);
        } else {
            // Missing: look again under the lock, where no one else can add it.
            KeyFolderLock lock;
            result = current->lock(lock);
            if (result == kErrorSuccess) {
                result = current->read(record);
            }
            if (result != kErrorSuccess) {
                return i == 0 ? result : asMissing(result);
            }
            entry = record.findSubKey(names[i]);
            if (entry != nullptr) {
                result = current->openChild(entry->folder, child);
            } else {
                current->removeLitter(record, lock);
                const std::string folderName = record.addSubKey(names[i]).folder;
                result = current->createChild(folderName, child);
                if (result == kErrorSuccess) {
                    reachWriteFaultPoint(WriteFaultPoint::SubKeyFolderMade);
                    result = current->write(record);
                    if (result != kErrorSuccess) {
                        current->removeChild(folderName);
                    }
                }
                created = result == kErrorSuccess;
            }
        }
        if (result != kErrorSuccess) {
            created = false;
            return result;
        }
        below = std::move(child);
        current = &below;
    }
    key = std::move(below);
    return kErrorSuccess;
}

Win32Error KeyTree::deleteSubKey(const KeyFolder& parent, std::u16string_view name, bool wholeTree)
{
    KeyFolderLock parentLock;
    Win32Error result = parent.lock(parentLock);
    KeyRecord record;
    if (result == kErrorSuccess) {
        result = parent.read(record);
    }
    if (result != kErrorSuccess) {
        return result;
    }
    const SubKeyEntry* entry = record.findSubKey(name);
    if (entry == nullptr) {
        return kErrorFileNotFound;
    }
    parent.removeLitter(record, parentLock);
    const std::string folderName = entry->folder;
    const std::u16string storedName = entry->name;

    KeyFolder child;
    KeyFolderLock childLock;
    result = parent.openChild(folderName, child);
    if (result == kErrorSuccess) {
        result = child.lock(childLock);
        KeyRecord childRecord;
        if (result == kErrorSuccess && child.read(childRecord) == kErrorSuccess && !wholeTree
            && !childRecord.subKeys().empty()) {
            return kErrorAccessDenied;  // as RegDeleteKey answers for a key with sub-keys
        }
        if (result == kErrorSuccess) {
            result = child.checkAccess(kDelete);
        }
    } else if (result == kErrorFileNotFound) {
        result = kErrorSuccess;  // a table entry without its folder: drop the entry
    }
    if (result != kErrorSuccess) {
        return result;
    }
    record.removeSubKey(storedName);
    result = parent.write(record);
    if (result != kErrorSuccess) {
        return result;
    }
    reachWriteFaultPoint(WriteFaultPoint::SubKeyUnlisted);
    if (child.isOpen()) {
        purgeLocked(parent, folderName, child);
    }
    return kErrorSuccess;
}

Win32Error KeyTree::clear(const KeyFolder& key)
{
    KeyFolderLock lock;
    Win32Error result = key.lock(lock);
    KeyRecord record;
    if (result == kErrorSuccess) {
        result = key.read(record);
    }
    if (result != kErrorSuccess) {
        return result;
    }
    key.removeLitter(record, lock);
    const std::vector<SubKeyEntry> subKeys = record.subKeys();
    for (const SubKeyEntry& entry : subKeys) {
        record.removeSubKey(entry.name);
    }
    record.clearValues();
    result = key.write(record);
    if (result != kErrorSuccess) {
        return result;
    }
    for (const SubKeyEntry& entry : subKeys) {
        purge(key, entry.folder);
    }
    return kErrorSuccess;
}

}  // namespace platform::registry
