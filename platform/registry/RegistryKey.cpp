/*
 * Implements RegistryKey handles over key folders; a handle is null, a predefined root whose view
 * root is opened afresh on each call, or an open key whose folder is held by a shared_ptr. Calls
 * that take a path split it, find the starting folder through _startOf and walk it with KeyTree,
 * and openKey on a predefined key tries KeyReadCache before the files. Reading calls go through
 * _readRecord, which asks the cache when the handle has an identity and otherwise reads the key
 * file. Writing calls go through changeRecord, which reads, edits and rewrites the whole key file
 * under the key's lock. Each handle takes a fresh id from an atomic counter; notifyChange arms
 * RegistryNotifier under that id, and close cancels by it.
 */
#include "platform/registry/RegistryKey.h"

#include "platform/registry/KeyFolderLock.h"
#include "platform/registry/KeyReadCache.h"
#include "platform/registry/KeyTree.h"
#include "platform/registry/RegistryNames.h"
#include "platform/registry/RegistryNotifier.h"
#include "platform/registry/RegistryStore.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform::registry {

namespace {

// Both WOW64 view bits; they choose a view and are not rights, so grantedFor strips them, and
// _startOf rejects a mask holding both.
constexpr std::uint32_t kViewFlags = kKeyWow64_64Key | kKeyWow64_32Key;
// A filter bit that notifyChange accepts and then clears before it checks the filter.
constexpr std::uint32_t kNotifyThreadAgnostic = 0x10000000;

// The counter starts at 1 because fetch_add returns the old value, so 0 stays the id of null and
// moved-from handles.
std::uint64_t nextHandleId()
{
    static std::atomic<std::uint64_t> counter{1};
    return counter.fetch_add(1);
}

// MAXIMUM_ALLOWED becomes what the hive's permissions give.
std::uint32_t grantedFor(const KeyFolder& folder, std::uint32_t access)
{
    // Without MAXIMUM_ALLOWED the handle holds exactly the mask it asked for, minus the view bits.
    if ((access & kMaximumAllowed) == 0) {
        return access & ~kViewFlags;
    }
    // With it, the handle gets the other bits asked for plus read access, and all access when the
    // hive allows writing and deleting; for example 0x02000200 on a read-only hive gives
    // 0x00020019.
    std::uint32_t granted = (access & ~(kMaximumAllowed | kViewFlags)) | kKeyRead;
    if (folder.checkAccess(kKeyWrite | kDelete) == kErrorSuccess) {
        granted |= kKeyAllAccess;
    }
    return granted;
}

// Copies a name with its terminator, as the enumeration calls do.
Win32Error copyName(const std::u16string& source, char16_t* name, std::uint32_t* nameLength)
{
    if (name == nullptr || nameLength == nullptr) {
        return kErrorInvalidParameter;
    }
    // The terminator takes one unit, so a name of n units needs n+1: "Run" with *nameLength 3
    // answers more data and leaves nameLength unchanged.
    if (source.size() >= *nameLength) {
        return kErrorMoreData;
    }
    std::copy(source.begin(), source.end(), name);
    name[source.size()] = u'\0';
    *nameLength = static_cast<std::uint32_t>(source.size());
    return kErrorSuccess;
}

// The data part shared by queryValue and enumValue.
Win32Error copyData(const ValueEntry& value, std::uint32_t* type, std::uint8_t* data, std::uint32_t* dataSize)
{
    // A data buffer without a size cannot be bounded.
    if (data != nullptr && dataSize == nullptr) {
        return kErrorInvalidParameter;
    }
    if (type != nullptr) {
        *type = value.type;
    }
    const auto size = static_cast<std::uint32_t>(value.data.size());
    // With no size pointer only the type is answered.
    if (dataSize == nullptr) {
        return kErrorSuccess;
    }
    // A size pointer without a buffer only receives the value's size, which is set below.
    if (data != nullptr) {
        if (*dataSize < size) {
            *dataSize = size;
            return kErrorMoreData;
        }
        // memcpy is skipped for empty values because an empty vector's data() may be null.
        if (size > 0) {
            std::memcpy(data, value.data.data(), size);
        }
    }
    *dataSize = size;
    return kErrorSuccess;
}

// Deletes the key that the last name of the path names, below the key at the
// names before it.
Win32Error deleteLastOfPath(const KeyFolder& start, KeyTree::Names names, bool wholeTree)
{
    // Callers pass at least one name. own points into the path's text, not into the vector, so it
    // stays valid after pop_back.
    const std::u16string_view own = names.back();
    names.pop_back();
    KeyFolder parent;
    // A missing key above the one to delete answers the error open returns.
    Win32Error error = KeyTree::open(start, names, parent);
    if (error == kErrorSuccess) {
        error = KeyTree::deleteSubKey(parent, own, wholeTree);
    }
    return error;
}

// Reads the key file, lets change edit it and writes it back, all under the
// key's lock so that no concurrent change is lost. change answers an error to
// leave the file as it was.
template <typename Change>
Win32Error changeRecord(const KeyFolder& folder, Change&& change)
{
    // The lock object lives until the function returns, so the write at the end still happens
    // under it.
    KeyFolderLock lock;
    KeyRecord record;
    Win32Error error = folder.lock(lock);
    if (error == kErrorSuccess) {
        error = folder.read(record);
    }
    if (error == kErrorSuccess) {
        // removeLitter receives the held lock, so it only runs once the lock has been taken.
        folder.removeLitter(record, lock);
        error = change(record);
    }
    // A failed lock, read or change returns before the write, so the key file stays as it was.
    if (error != kErrorSuccess) {
        return error;
    }
    return folder.write(record);
}

}  // namespace

// A predefined handle holds no folder and counts as a view root with every right.
RegistryKey::RegistryKey(PredefinedKey key) noexcept
    : _kind(Kind::Predefined), _predefined(key), _access(kKeyAllAccess), _isViewRoot(true), _id(nextHandleId())
{
}

// The folder is moved into a shared_ptr and the identity stays unset, so reads through this handle
// go to the file.
RegistryKey::RegistryKey(KeyFolder folder, std::uint32_t access, bool isViewRoot)
    : _kind(Kind::Open),
      _folder(std::make_shared<const KeyFolder>(std::move(folder))),
      _access(access),
      _isViewRoot(isViewRoot),
      _id(nextHandleId())
{
}

// The folder is shared with KeyReadCache, and _isViewRoot keeps its default of false.
RegistryKey::RegistryKey(std::shared_ptr<const KeyFolder> folder, FolderIdentity identity,
                         std::uint32_t access) noexcept
    : _kind(Kind::Open), _folder(std::move(folder)), _identity(identity), _access(access), _id(nextHandleId())
{
}

// Closing on destruction cancels any armed notification.
RegistryKey::~RegistryKey()
{
    if (!isNull()) {
        close();
    }
}

// The source becomes null with id 0 and its armed flag cleared, so its destructor does not cancel
// a request that now belongs to this handle.
RegistryKey::RegistryKey(RegistryKey&& other) noexcept
    : _kind(other._kind),
      _predefined(other._predefined),
      _folder(std::move(other._folder)),
      _identity(other._identity),
      _access(other._access),
      _isViewRoot(other._isViewRoot),
      _id(other._id),
      _armedNotification(other._armedNotification.exchange(false))
{
    other._kind = Kind::Null;
    other._access = 0;
    other._id = 0;
}

// The handle held before is closed first, cancelling its own request, before the other handle's
// fields are taken.
RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept
{
    if (this != &other) {
        if (!isNull()) {
            close();
        }
        _kind = other._kind;
        _predefined = other._predefined;
        _folder = std::move(other._folder);
        _identity = other._identity;
        _access = other._access;
        _isViewRoot = other._isViewRoot;
        _id = other._id;
        _armedNotification = other._armedNotification.exchange(false);
        other._kind = Kind::Null;
        other._access = 0;
        other._id = 0;
    }
    return *this;
}

Win32Error RegistryKey::close() noexcept
{
    if (isNull()) {
        return kErrorInvalidHandle;
    }
    // exchange clears the flag, so the notifier is visited at most once for each arming.
    if (_armedNotification.exchange(false)) {
        RegistryNotifier::instance().cancel(_id);
    }
    _folder.reset();
    _identity = FolderIdentity();
    _kind = Kind::Null;
    _access = 0;
    _id = 0;
    return kErrorSuccess;
}

bool RegistryKey::_hasRight(std::uint32_t right) const noexcept
{
    // Every bit of right must be held, so right 0 always passes.
    return (_access & right) == right;
}

// Where a path below this key starts: this key's folder, or the view root of a
// predefined key (kept in scratch). The names point into the path's text.
struct RegistryKey::PathStart {
    KeyTree::Names names;
    KeyFolder scratch;
    const KeyFolder* folder = nullptr;
    bool isViewRoot = false;
};

Win32Error RegistryKey::_startOf(std::uint32_t viewFlags, bool forWriting, KeyFolder& scratch,
                                 const KeyFolder*& start, bool& startIsRoot) const
{
    // Checked before the null handle, so asking for both views answers 87 even on a null handle.
    if ((viewFlags & kViewFlags) == kViewFlags) {
        return kErrorInvalidParameter;
    }
    if (_kind == Kind::Null) {
        return kErrorInvalidHandle;
    }
    // True for predefined keys and for keys opened from them with an empty path.
    startIsRoot = _isViewRoot;
    // An opened key ignores viewFlags and stays in its own view.
    if (_kind == Kind::Open) {
        start = _folder.get();
        return kErrorSuccess;
    }
    const Win32Error result = RegistryStore::openViewRoot(_predefined, viewFlags & kViewFlags, forWriting, scratch);
    if (result != kErrorSuccess) {
        return result;
    }
    start = &scratch;
    return kErrorSuccess;
}

Win32Error RegistryKey::_startOfPath(std::u16string_view subKey, std::uint32_t viewFlags, bool forWriting,
                                     PathStart& path) const
{
    // The path is split first, so a malformed path answers the split error before any handle
    // check.
    const Win32Error error = RegistryNames::splitKeyPath(subKey, path.names);
    if (error != kErrorSuccess) {
        return error;
    }
    return _startOf(viewFlags, forWriting, path.scratch, path.folder, path.isViewRoot);
}

Win32Error RegistryKey::_folderOf(std::uint32_t right, bool forWriting, KeyFolder& scratch,
                                  const KeyFolder*& folder) const
{
    bool isRoot = false;
    // viewFlags 0 puts a predefined key in its process-default view; the right is checked after
    // the folder is found, so a null handle answers 6, not 5.
    const Win32Error error = _startOf(0, forWriting, scratch, folder, isRoot);
    if (error != kErrorSuccess) {
        return error;
    }
    return _hasRight(right) ? kErrorSuccess : kErrorAccessDenied;
}

Win32Error RegistryKey::_readRecord(std::uint32_t right, std::shared_ptr<const KeyRecord>& record) const
{
    KeyFolder scratch;
    const KeyFolder* folder = nullptr;
    Win32Error error = _folderOf(right, false, scratch, folder);
    if (error != kErrorSuccess) {
        return error;
    }
    // Only handles opened through the cache carry an identity; the cache receives the shared
    // folder along with it.
    if (_identity.isSet()) {
        return KeyReadCache::instance().read({_folder, _identity}, record);
    }
    // Without the cache the key file is read on every call, and record is set only on success.
    auto fresh = std::make_shared<KeyRecord>();
    error = folder->read(*fresh);
    if (error == kErrorSuccess) {
        record = std::move(fresh);
    }
    return error;
}

bool RegistryKey::_openCached(std::u16string_view subKey, std::uint32_t access, RegistryKey& result) const
{
    // Only predefined handles use the cache; split errors, empty paths and an empty view text fall
    // through to the files, which report the exact error.
    if (_kind != Kind::Predefined) {
        return false;
    }
    KeyTree::Names names;
    if (RegistryNames::splitKeyPath(subKey, names) != kErrorSuccess || names.empty()) {
        return false;
    }
    std::string view = RegistryStore::viewFolderText(_predefined, access & kViewFlags);
    KeyReadCache::CachedKey key;
    if (view.empty() || !KeyReadCache::instance().openKey(std::move(view), names, access, key)) {
        return false;
    }
    const std::uint32_t granted = grantedFor(*key.folder, access);
    // A non-empty path never lands on a view root, matching the constructor's false.
    result = RegistryKey(std::move(key.folder), key.identity, granted);
    return true;
}

Win32Error RegistryKey::_finishOpening(Win32Error error, KeyFolder key, std::uint32_t access, bool isViewRoot,
                                       RegistryKey& result)
{
    if (error != kErrorSuccess) {
        // On failure the result is made null, which also cancels any request the handle it held
        // had armed.
        result.close();
        return error;
    }
    const std::uint32_t granted = grantedFor(key, access);
    result = RegistryKey(std::move(key), granted, isViewRoot);
    return kErrorSuccess;
}

Win32Error RegistryKey::openKey(std::u16string_view subKey, std::uint32_t access, RegistryKey& result) const
{
    if (_openCached(subKey, access, result)) {
        return kErrorSuccess;
    }
    PathStart path;
    // forWriting false: a predefined key's view root is opened for reading.
    Win32Error error = _startOfPath(subKey, access, false, path);
    KeyFolder key;
    if (error == kErrorSuccess) {
        error = KeyTree::open(*path.folder, path.names, key);
    }
    if (error == kErrorSuccess) {
        error = key.checkAccess(access);
    }
    if (error == kErrorSuccess) {
        // A key in the middle of its deletion is already gone.
        KeyRecord record;
        error = key.read(record);
        // An empty path reopens this handle's own key, so there 1018 is kept rather than turned
        // into 2.
        if (error == kErrorKeyDeleted && !path.names.empty()) {
            error = kErrorFileNotFound;
        }
    }
    // Only an empty path from a view root yields a view root.
    return _finishOpening(error, std::move(key), access, path.isViewRoot && path.names.empty(), result);
}

Win32Error RegistryKey::createKey(std::u16string_view subKey, std::uint32_t access, RegistryKey& result,
                                  std::uint32_t* disposition) const
{
    PathStart path;
    Win32Error error = _startOfPath(subKey, access, true, path);
    KeyFolder key;
    bool created = false;
    if (error == kErrorSuccess) {
        // forWriting true; created refers only to the last key of the path. A key created here
        // stays in place when checkAccess then refuses.
        error = KeyTree::create(*path.folder, path.names, key, created);
    }
    if (error == kErrorSuccess) {
        error = key.checkAccess(access);
    }
    // The disposition is written only when creation and the access check both succeed.
    if (error == kErrorSuccess && disposition != nullptr) {
        *disposition = created ? kRegCreatedNewKey : kRegOpenedExistingKey;
    }
    return _finishOpening(error, std::move(key), access, path.isViewRoot && path.names.empty(), result);
}

Win32Error RegistryKey::queryValue(std::u16string_view name, std::uint32_t* type, std::uint8_t* data,
                                   std::uint32_t* dataSize) const
{
    std::shared_ptr<const KeyRecord> record;
    const Win32Error error = _readRecord(kKeyQueryValue, record);
    if (error != kErrorSuccess) {
        return error;
    }
    const ValueEntry* value = record->findValue(name);
    if (value == nullptr) {
        return kErrorFileNotFound;
    }
    return copyData(*value, type, data, dataSize);
}

Win32Error RegistryKey::setValue(std::u16string_view name, std::uint32_t type, const std::uint8_t* data,
                                 std::uint32_t dataSize) const
{
    KeyFolder scratch;
    const KeyFolder* folder = nullptr;
    const Win32Error error = _folderOf(kKeySetValue, true, scratch, folder);
    if (error != kErrorSuccess) {
        return error;
    }
    // The right is checked before the parameters, so a handle lacking kKeySetValue answers 5 even
    // for a bad name; both checks come before the lock is taken.
    if (name.size() > kMaxValueNameLength || (data == nullptr && dataSize > 0)) {
        return kErrorInvalidParameter;
    }
    return changeRecord(*folder, [&](KeyRecord& record) {
        record.setValue(name, type, data, dataSize);
        return kErrorSuccess;
    });
}

Win32Error RegistryKey::deleteValue(std::u16string_view name) const
{
    KeyFolder scratch;
    const KeyFolder* folder = nullptr;
    const Win32Error error = _folderOf(kKeySetValue, false, scratch, folder);
    if (error != kErrorSuccess) {
        return error;
    }
    return changeRecord(*folder, [&](KeyRecord& record) {
        // A missing value answers 2 from the change, so the file is not rewritten.
        return record.removeValue(name) ? kErrorSuccess : kErrorFileNotFound;
    });
}

Win32Error RegistryKey::changeValues(const std::vector<ValueChange>& changes) const
{
    KeyFolder scratch;
    const KeyFolder* folder = nullptr;
    const Win32Error error = _folderOf(kKeySetValue, true, scratch, folder);
    if (error != kErrorSuccess) {
        return error;
    }
    // Every name is checked before the lock, so one over-long name leaves all values unchanged.
    for (const ValueChange& change : changes) {
        if (change.name.size() > kMaxValueNameLength) {
            return kErrorInvalidParameter;
        }
    }
    return changeRecord(*folder, [&](KeyRecord& record) {
        for (const ValueChange& change : changes) {
            if (change.remove) {
                // A missing value is ignored here, unlike in deleteValue.
                record.removeValue(change.name);
            } else {
                record.setValue(change.name, change.type, change.data.data(),
                                static_cast<std::uint32_t>(change.data.size()));
            }
        }
        return kErrorSuccess;
    });
}

Win32Error RegistryKey::enumKey(std::uint32_t index, char16_t* name, std::uint32_t* nameLength) const
{
    std::shared_ptr<const KeyRecord> record;
    // Each call reads the record again, or asks the cache, so indexes shift when sub-keys change
    // between calls.
    const Win32Error error = _readRecord(kKeyEnumerateSubKeys, record);
    if (error != kErrorSuccess) {
        return error;
    }
    if (index >= record->subKeys().size()) {
        return kErrorNoMoreItems;
    }
    return copyName(record->subKeys()[index].name, name, nameLength);
}

Win32Error RegistryKey::enumValue(std::uint32_t index, char16_t* name, std::uint32_t* nameLength,
                                  std::uint32_t* type, std::uint8_t* data, std::uint32_t* dataSize) const
{
    std::shared_ptr<const KeyRecord> record;
    Win32Error error = _readRecord(kKeyQueryValue, record);
    if (error != kErrorSuccess) {
        return error;
    }
    if (index >= record->values().size()) {
        return kErrorNoMoreItems;
    }
    const ValueEntry& value = record->values()[index];
    // The name is copied first; when it does not fit, type and data are left untouched.
    error = copyName(value.name, name, nameLength);
    if (error != kErrorSuccess) {
        return error;
    }
    return copyData(value, type, data, dataSize);
}

Win32Error RegistryKey::queryInfo(RegistryKeyInfo& info) const
{
    std::shared_ptr<const KeyRecord> record;
    const Win32Error error = _readRecord(kKeyQueryValue, record);
    if (error != kErrorSuccess) {
        return error;
    }
    // Resetting first gives zero maxima for a key without values or sub-keys. With values "A" of 4
    // bytes and "Path" of 10 bytes: valueCount 2, maxValueNameLength 4, maxValueDataSize 10;
    // lengths exclude the terminator.
    info = RegistryKeyInfo();
    info.subKeyCount = static_cast<std::uint32_t>(record->subKeys().size());
    for (const SubKeyEntry& key : record->subKeys()) {
        info.maxSubKeyNameLength = std::max(info.maxSubKeyNameLength, static_cast<std::uint32_t>(key.name.size()));
    }
    info.valueCount = static_cast<std::uint32_t>(record->values().size());
    for (const ValueEntry& value : record->values()) {
        info.maxValueNameLength = std::max(info.maxValueNameLength, static_cast<std::uint32_t>(value.name.size()));
        info.maxValueDataSize = std::max(info.maxValueDataSize, static_cast<std::uint32_t>(value.data.size()));
    }
    return kErrorSuccess;
}

Win32Error RegistryKey::deleteKey(std::u16string_view subKey, std::uint32_t viewFlags) const
{
    PathStart path;
    const Win32Error error = _startOfPath(subKey, viewFlags, false, path);
    if (error != kErrorSuccess) {
        return error;
    }
    // An empty path names this key itself: a root answers 5, any other key 87.
    if (path.names.empty()) {
        return path.isViewRoot ? kErrorAccessDenied : kErrorInvalidParameter;
    }
    return deleteLastOfPath(*path.folder, std::move(path.names), false);
}

Win32Error RegistryKey::deleteTree(std::u16string_view subKey) const
{
    PathStart path;
    const Win32Error error = _startOfPath(subKey, 0, false, path);
    if (error != kErrorSuccess) {
        return error;
    }
    // An empty path clears this key's contents and keeps the key.
    if (path.names.empty()) {
        return KeyTree::clear(*path.folder);
    }
    return deleteLastOfPath(*path.folder, std::move(path.names), true);
}

Win32Error RegistryKey::flush() const
{
    KeyFolder scratch;
    const KeyFolder* folder = nullptr;
    const Win32Error error = _folderOf(0, false, scratch, folder);
    if (error != kErrorSuccess) {
        return error;
    }
    // EINVAL, a descriptor that does not support syncing, counts as success.
    if (::fsync(folder->fd()) != 0 && errno != EINVAL) {
        return registryErrorFromErrno(errno);
    }
    return kErrorSuccess;
}

Win32Error RegistryKey::notifyChange(bool watchSubtree, std::uint32_t filter, std::function<void()> onChange) const
{
    KeyFolder scratch;
    const KeyFolder* folder = nullptr;
    const Win32Error error = _folderOf(kKeyNotify, false, scratch, folder);
    if (error != kErrorSuccess) {
        return error;
    }
    // Filter 0x10000004 becomes 0x4 and passes; 0x10000000 alone becomes 0 and answers 87.
    filter &= ~kNotifyThreadAgnostic;
    if (filter == 0 || (filter & ~kRegNotifyAllFilters) != 0 || !onChange) {
        return kErrorInvalidParameter;
    }
    // The flag is mutable because this call is const, and it is set before arming, so close calls
    // cancel even when arm fails.
    _armedNotification = true;
    return RegistryNotifier::instance().arm(_id, *folder, watchSubtree, filter, std::move(onChange));
}

}  // namespace platform::registry
