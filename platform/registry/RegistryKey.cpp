#include "platform/registry/RegistryKey.h"

#include "platform/registry/KeyFolderLock.h"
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

constexpr std::uint32_t kViewFlags = kKeyWow64_64Key | kKeyWow64_32Key;
constexpr std::uint32_t kNotifyThreadAgnostic = 0x10000000;

std::uint64_t nextHandleId()
{
    static std::atomic<std::uint64_t> counter{1};
    return counter.fetch_add(1);
}

// MAXIMUM_ALLOWED becomes what the hive's permissions give.
std::uint32_t grantedFor(const KeyFolder& folder, std::uint32_t access)
{
    if ((access & kMaximumAllowed) == 0) {
        return access & ~kViewFlags;
    }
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
    if (data != nullptr && dataSize == nullptr) {
        return kErrorInvalidParameter;
    }
    if (type != nullptr) {
        *type = value.type;
    }
    const auto size = static_cast<std::uint32_t>(value.data.size());
    if (dataSize == nullptr) {
        return kErrorSuccess;
    }
    if (data != nullptr) {
        if (*dataSize < size) {
            *dataSize = size;
            return kErrorMoreData;
        }
        if (size > 0) {
            std::memcpy(data, value.data.data(), size);
        }
    }
    *dataSize = size;
    return kErrorSuccess;
}

}  // namespace

RegistryKey::RegistryKey(PredefinedKey key) noexcept
    : _kind(Kind::Predefined), _predefined(key), _access(kKeyAllAccess), _isViewRoot(true), _id(nextHandleId())
{
}

RegistryKey::RegistryKey(KeyFolder folder, std::uint32_t access, bool isViewRoot) noexcept
    : _kind(Kind::Open), _folder(std::move(folder)), _access(access), _isViewRoot(isViewRoot), _id(nextHandleId())
{
}

RegistryKey::~RegistryKey()
{
    if (!isNull()) {
        close();
    }
}

RegistryKey::RegistryKey(RegistryKey&& other) noexcept
    : _kind(other._kind),
      _predefined(other._predefined),
      _folder(std::move(other._folder)),
      _access(other._access),
      _isViewRoot(other._isViewRoot),
      _id(other._id),
      _armedNotification(other._armedNotification.exchange(false))
{
    other._kind = Kind::Null;
    other._access = 0;
    other._id = 0;
}

RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept
{
    if (this != &other) {
        if (!isNull()) {
            close();
        }
        _kind = other._kind;
        _predefined = other._predefined;
        _folder = std::move(other._folder);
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
    if (_armedNotification.exchange(false)) {
        RegistryNotifier::instance().cancel(_id);
    }
    _folder = KeyFolder();
    _kind = Kind::Null;
    _access = 0;
    _id = 0;
    return kErrorSuccess;
}

bool RegistryKey::_hasRight(std::uint32_t right) const noexcept
{
    return (_access & right) == right;
}

Win32Error RegistryKey::_startOf(std::uint32_t viewFlags, bool forWriting, KeyFolder& scratch,
                                 const KeyFolder*& start, bool& startIsRoot) const
{
    if ((viewFlags & kViewFlags) == kViewFlags) {
        return kErrorInvalidParameter;
    }
    if (_kind == Kind::Null) {
        return kErrorInvalidHandle;
    }
    startIsRoot = _isViewRoot;
    if (_kind == Kind::Open) {
        start = &_folder;
        return kErrorSuccess;
    }
    const Win32Error result = RegistryStore::openViewRoot(_predefined, viewFlags & kViewFlags, forWriting, scratch);
    if (result != kErrorSuccess) {
        return result;
    }
    start = &scratch;
    return kErrorSuccess;
}

Win32Error RegistryKey::_folderOf(bool forWriting, KeyFolder& scratch, const KeyFolder*& folder) const
{
    bool isRoot = false;
    return _startOf(0, forWriting, scratch, folder, isRoot);
}

Win32Error RegistryKey::openKey(std::u16string_view subKey, std::uint32_t access, RegistryKey& result) const
{
    KeyTree::Names names;
    Win32Error error = RegistryNames::splitKeyPath(subKey, names);
    KeyFolder scratch;
    const KeyFolder* start = nullptr;
    bool startIsRoot = false;
    if (error == kErrorSuccess) {
        error = _startOf(access, false, scratch, start, startIsRoot);
    }
    KeyFolder key;
    if (error == kErrorSuccess) {
        error = KeyTree::open(*start, names, key);
    }
    if (error == kErrorSuccess) {
        error = key.checkAccess(access);
    }
    if (error == kErrorSuccess) {
        // A key in the middle of its deletion is already gone.
        KeyRecord record;
        error = key.read(record);
        if (error == kErrorKeyDeleted && !names.empty()) {
            error = kErrorFileNotFound;
        }
    }
    if (error != kErrorSuccess) {
        result.close();
        return error;
    }
    const std::uint32_t granted = grantedFor(key, access);
    result = RegistryKey(std::move(key), granted, startIsRoot && names.empty());
    return kErrorSuccess;
}

Win32Error RegistryKey::createKey(std::u16string_view subKey, std::uint32_t access, RegistryKey& result,
                                  std::uint32_t* disposition) const
{
    KeyTree::Names names;
    Win32Error error = RegistryNames::splitKeyPath(subKey, names);
    KeyFolder scratch;
    const KeyFolder* start = nullptr;
    bool startIsRoot = false;
    if (error == kErrorSuccess) {
        error = _startOf(access, true, scratch, start, startIsRoot);
    }
    KeyFolder key;
    bool created = false;
    if (error == kErrorSuccess) {
        error = KeyTree::create(*start, names, key, created);
    }
    if (error == kErrorSuccess) {
        error = key.checkAccess(access);
    }
    if (error != kErrorSuccess) {
        result.close();
        return error;
    }
    if (disposition != nullptr) {
        *disposition = created ? kRegCreatedNewKey : kRegOpenedExistingKey;
    }
    const std::uint32_t granted = grantedFor(key, access);
    result = RegistryKey(std::move(key), granted, startIsRoot && names.empty());
    return kErrorSuccess;
}

Win32Error RegistryKey::queryValue(std::u16string_view name, std::uint32_t* type, std::uint8_t* data,
                                   std::uint32_t* dataSize) const
{
    KeyFolder scratch;
    const KeyFolder* folder = nullptr;
    Win32Error error = _folderOf(false, scratch, folder);
    if (error != kErrorSuccess) {
        return error;
    }
    if (!_hasRight(kKeyQueryValue)) {
        return kErrorAccessDenied;
    }
    KeyRecord record;
    error = folder->read(record);
    if (error != kErrorSuccess) {
        return error;
    }
    const ValueEntry* value = record.findValue(name);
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
    Win32Error error = _folderOf(true, scratch, folder);
    if (error != kErrorSuccess) {
        return error;
    }
    if (!_hasRight(kKeySetValue)) {
        return kErrorAccessDenied;
    }
    if (name.size() > kMaxValueNameLength || (data == nullptr && dataSize > 0)) {
        return kErrorInvalidParameter;
    }
    KeyFolderLock lock;
    KeyRecord record;
    error = folder->lock(lock);
    if (error == kErrorSuccess) {
        error = folder->read(record);
    }
    if (error != kErrorSuccess) {
        return error;
    }
    record.setValue(name, type, data, dataSize);
    return folder->write(record);
}

Win32Error RegistryKey::deleteValue(std::u16string_view name) const
{
    KeyFolder scratch;
    const KeyFolder* folder = nullptr;
    Win32Error error = _folderOf(false, scratch, folder);
    if (error != kErrorSuccess) {
        return error;
    }
    if (!_hasRight(kKeySetValue)) {
        return kErrorAccessDenied;
    }
    KeyFolderLock lock;
    KeyRecord record;
    error = folder->lock(lock);
    if (error == kErrorSuccess) {
        error = folder->read(record);
    }
    if (error != kErrorSuccess) {
        return error;
    }
    if (!record.removeValue(name)) {
        return kErrorFileNotFound;
    }
    return folder->write(record);
}

Win32Error RegistryKey::enumKey(std::uint32_t index, char16_t* name, std::uint32_t* nameLength) const
{
    KeyFolder scratch;
    const KeyFolder* folder = nullptr;
    Win32Error error = _folderOf(false, scratch, folder);
    if (error != kErrorSuccess) {
        return error;
    }
    if (!_hasRight(kKeyEnumerateSubKeys)) {
        return kErrorAccessDenied;
    }
    KeyRecord record;
    error = folder->read(record);
    if (error != kErrorSuccess) {
        return error;
    }
    if (index >= record.subKeys().size()) {
        return kErrorNoMoreItems;
    }
    return copyName(record.subKeys()[index].name, name, nameLength);
}

Win32Error RegistryKey::enumValue(std::uint32_t index, char16_t* name, std::uint32_t* nameLength,
                                  std::uint32_t* type, std::uint8_t* data, std::uint32_t* dataSize) const
{
    KeyFolder scratch;
    const KeyFolder* folder = nullptr;
    Win32Error error = _folderOf(false, scratch, folder);
    if (error != kErrorSuccess) {
        return error;
    }
    if (!_hasRight(kKeyQueryValue)) {
        return kErrorAccessDenied;
    }
    KeyRecord record;
    error = folder->read(record);
    if (error != kErrorSuccess) {
        return error;
    }
    if (index >= record.values().size()) {
        return kErrorNoMoreItems;
    }
    const ValueEntry& value = record.values()[index];
    error = copyName(value.name, name, nameLength);
    if (error != kErrorSuccess) {
        return error;
    }
    return copyData(value, type, data, dataSize);
}

Win32Error RegistryKey::queryInfo(RegistryKeyInfo& info) const
{
    KeyFolder scratch;
    const KeyFolder* folder = nullptr;
    Win32Error error = _folderOf(false, scratch, folder);
    if (error != kErrorSuccess) {
        return error;
    }
    if (!_hasRight(kKeyQueryValue)) {
        return kErrorAccessDenied;
    }
    KeyRecord record;
    error = folder->read(record);
    if (error != kErrorSuccess) {
        return error;
    }
    info = RegistryKeyInfo();
    info.subKeyCount = static_cast<std::uint32_t>(record.subKeys().size());
    for (const SubKeyEntry& key : record.subKeys()) {
        info.maxSubKeyNameLength = std::max(info.maxSubKeyNameLength, static_cast<std::uint32_t>(key.name.size()));
    }
    info.valueCount = static_cast<std::uint32_t>(record.values().size());
    for (const ValueEntry& value : record.values()) {
        info.maxValueNameLength = std::max(info.maxValueNameLength, static_cast<std::uint32_t>(value.name.size()));
        info.maxValueDataSize = std::max(info.maxValueDataSize, static_cast<std::uint32_t>(value.data.size()));
    }
    return kErrorSuccess;
}

Win32Error RegistryKey::deleteKey(std::u16string_view subKey, std::uint32_t viewFlags) const
{
    KeyTree::Names names;
    Win32Error error = RegistryNames::splitKeyPath(subKey, names);
    KeyFolder scratch;
    const KeyFolder* start = nullptr;
    bool startIsRoot = false;
    if (error == kErrorSuccess) {
        error = _startOf(viewFlags, false, scratch, start, startIsRoot);
    }
    if (error != kErrorSuccess) {
        return error;
    }
    if (names.empty()) {
        return startIsRoot ? kErrorAccessDenied : kErrorInvalidParameter;
    }
    const std::u16string_view own = names.back();
    names.pop_back();
    KeyFolder parent;
    error = KeyTree::open(*start, names, parent);
    if (error == kErrorSuccess) {
        error = KeyTree::deleteSubKey(parent, own, false);
    }
    return error;
}

Win32Error RegistryKey::deleteTree(std::u16string_view subKey) const
{
    KeyTree::Names names;
    Win32Error error = RegistryNames::splitKeyPath(subKey, names);
    KeyFolder scratch;
    const KeyFolder* start = nullptr;
    bool startIsRoot = false;
    if (error == kErrorSuccess) {
        error = _startOf(0, false, scratch, start, startIsRoot);
    }
    if (error != kErrorSuccess) {
        return error;
    }
    if (names.empty()) {
        return KeyTree::clear(*start);
    }
    const std::u16string_view own = names.back();
    names.pop_back();
    KeyFolder parent;
    error = KeyTree::open(*start, names, parent);
    if (error == kErrorSuccess) {
        error = KeyTree::deleteSubKey(parent, own, true);
    }
    return error;
}

Win32Error RegistryKey::flush() const
{
    KeyFolder scratch;
    const KeyFolder* folder = nullptr;
    Win32Error error = _folderOf(false, scratch, folder);
    if (error != kErrorSuccess) {
        return error;
    }
    if (::fsync(folder->fd()) != 0 && errno != EINVAL) {
        return registryErrorFromErrno(errno);
    }
    return kErrorSuccess;
}

Win32Error RegistryKey::notifyChange(bool watchSubtree, std::uint32_t filter, std::function<void()> onChange) const
{
    KeyFolder scratch;
    const KeyFolder* folder = nullptr;
    Win32Error error = _folderOf(false, scratch, folder);
    if (error != kErrorSuccess) {
        return error;
    }
    if (!_hasRight(kKeyNotify)) {
        return kErrorAccessDenied;
    }
    filter &= ~kNotifyThreadAgnostic;
    if (filter == 0 || (filter & ~kRegNotifyAllFilters) != 0 || !onChange) {
        return kErrorInvalidParameter;
    }
    _armedNotification = true;
    return RegistryNotifier::instance().arm(_id, *folder, watchSubtree, filter, std::move(onChange));
}

}  // namespace platform::registry
