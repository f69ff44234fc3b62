#pragma once
// A handle to a key of the registry stand-in (see RegistryStore for where the
// hives live and KeyRecord for the key file). Each call reproduces one Win32
// registry function and answers its Win32 error number (RegistryErrors.h):
// 0 success, 2 not found, 5 access denied, 6 invalid handle (a null handle),
// 87 invalid parameter, 234 more data, 259 no more items, 1009 a damaged key
// file, 1018 the key was deleted while this handle was open.
//
// Names: key and value names are any UTF-16 text (a key name without "\");
// they compare case-insensitively and keep the case they were created with.
// Key paths use "\" between names. Names are data, never file paths.
// Values: any type number with its bytes, kept byte for byte.
// Order: sub-keys enumerate sorted case-insensitively, values in the order
// they were first set.
// Views: a path opened or created from a predefined key lands in the view its
// access mask asks for (kKeyWow64_64Key, kKeyWow64_32Key, neither: the
// process's own); below an opened key it stays in that key's view.
// Rights: a handle holds the access it was opened with; queryValue,
// enumValue and queryInfo need kKeyQueryValue, enumKey kKeyEnumerateSubKeys,
// setValue and deleteValue kKeySetValue, notifyChange kKeyNotify. A
// predefined key has every right; the file permissions of the hive decide
// beyond that (a read-only hive answers 5 to writers).
// Durability and concurrency: every change is written through before the call
// returns, atomically; changes of one key are serialised across threads and
// processes. Reads of keys opened by path from a predefined key go through
// KeyReadCache, which answers a change of any process from the next call on. One handle may serve several threads at once, except that
// close, move and destruction must not overlap other calls on it.

#include "platform/registry/FolderIdentity.h"
#include "platform/registry/KeyFolder.h"
#include "platform/registry/RegistryConstants.h"
#include "platform/registry/RegistryErrors.h"
#include "platform/registry/RegistryKeyInfo.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

class RegistryKey {
public:
    // A null handle: every call answers kErrorInvalidHandle.
    RegistryKey() noexcept = default;
    // One of the predefined root keys (its process-default view).
    explicit RegistryKey(PredefinedKey key) noexcept;
    ~RegistryKey();

    RegistryKey(RegistryKey&& other) noexcept;
    // Closes the handle held before.
    RegistryKey& operator=(RegistryKey&& other) noexcept;
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool isNull() const noexcept { return _kind == Kind::Null; }
    std::uint32_t grantedAccess() const noexcept { return _access; }

    // RegOpenKeyExW. An empty path opens this key again. On failure the
    // result is a null handle. 2 when a key on the path is missing, 161 for
    // a path that starts with "\" or holds an empty name, 87 for a name over
    // 255 units or both view flags, 5 when the hive's permissions refuse the
    // access asked for.
    Win32Error openKey(std::u16string_view subKey, std::uint32_t access, RegistryKey& result) const;

    // RegCreateKeyExW with REG_OPTION_NON_VOLATILE: opens the key, creating
    // every missing key on the path. disposition (optional) receives
    // kRegCreatedNewKey or kRegOpenedExistingKey. Errors as openKey, and 5
    // when a key may not be created.
    Win32Error createKey(std::u16string_view subKey, std::uint32_t access, RegistryKey& result,
                         std::uint32_t* disposition = nullptr) const;

    // RegQueryValueExW. Any of type, data and dataSize may be null; data needs
    // dataSize. dataSize in: the buffer's size; out: the value's size. With
    // no buffer: the size and 0. With a buffer too small: 234, the size, and
    // nothing copied. 2 when there is no such value.
    Win32Error queryValue(std::u16string_view name, std::uint32_t* type, std::uint8_t* data,
                          std::uint32_t* dataSize) const;

    // RegSetValueExW: creates or replaces the value (a replaced value keeps the
    // case of its stored name). 87 for a name over 16383 units or null data
    // with a non-zero size.
    Win32Error setValue(std::u16string_view name, std::uint32_t type, const std::uint8_t* data,
                        std::uint32_t dataSize) const;

    // RegDeleteValueW: 2 when there is no such value.
    Win32Error deleteValue(std::u16string_view name) const;

    // One value to set (its type and bytes) or to delete, for changeValues.
    struct ValueChange {
        std::u16string name;
        bool remove = false;
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
    };

    // Sets and deletes several values of this key, in order, in one
    // replacement of its key file under the key's lock: another reader, or
    // the next one after a writer killed on the way, finds all the changes or
    // none. Deleting a missing value is no error. Errors as setValue (87 for
    // any name over 16383 units, and then nothing is changed).
    Win32Error changeValues(const std::vector<ValueChange>& changes) const;

    // RegEnumKeyExW. nameLength in: the buffer's size in units, terminator
    // included; out: the name's length without it. 234 (nameLength
    // unchanged) when the name and its terminator do not fit; 259 past the
    // last sub-key.
    Win32Error enumKey(std::uint32_t index, char16_t* name, std::uint32_t* nameLength) const;

    // RegEnumValueW: the name as enumKey, then type and data as queryValue
    // (234 with dataSize set when the data do not fit); 259 past the last value.
    Win32Error enumValue(std::uint32_t index, char16_t* name, std::uint32_t* nameLength, std::uint32_t* type,
                         std::uint8_t* data, std::uint32_t* dataSize) const;

    // RegQueryInfoKeyW: counts and longest names and data.
    Win32Error queryInfo(RegistryKeyInfo& info) const;

    // RegDeleteKeyExW (RegDeleteKeyW with viewFlags 0): deletes the key at the
    // path with its values; 5 when it has sub-keys, 2 when it is missing.
    // viewFlags choose the view as in openKey. An empty path answers 5 on a
    // root key and 87 on others.
    Win32Error deleteKey(std::u16string_view subKey, std::uint32_t viewFlags = 0) const;

    // RegDeleteTreeW: with a path, deletes that key and everything below it;
    // with an empty path, deletes this key's values and sub-keys and keeps it.
    Win32Error deleteTree(std::u16string_view subKey) const;

    // RegFlushKey: changes are on disk already; answers 0 for a live handle.
    Win32Error flush() const;

    // RegNotifyChangeKeyValue, asynchronous: arms a one-shot request (see
    // RegistryNotifier) that calls onChange once, on the notifier's thread or
    // in the thread that closes this handle. filter: kRegNotify* bits (87
    // when empty or unknown).
    Win32Error notifyChange(bool watchSubtree, std::uint32_t filter, std::function<void()> onChange) const;

    // RegCloseKey: fires the handle's pending notifications and makes it
    // null; 6 when it already was.
    Win32Error close() noexcept;

private:
    enum class Kind { Null, Predefined, Open };

    struct PathStart;

    RegistryKey(KeyFolder folder, std::uint32_t access, bool isViewRoot);
    // A key opened through KeyReadCache, which shares its folder.
    RegistryKey(std::shared_ptr<const KeyFolder> folder, FolderIdentity identity, std::uint32_t access) noexcept;

    Win32Error _startOf(std::uint32_t viewFlags, bool forWriting, KeyFolder& scratch, const KeyFolder*& start,
                        bool& startIsRoot) const;
    // Splits the path and finds where it starts, as _startOf.
    Win32Error _startOfPath(std::u16string_view subKey, std::uint32_t viewFlags, bool forWriting,
                            PathStart& path) const;
    // This key's folder for a call that needs right (0: none): 5 when the
    // handle lacks it.
    Win32Error _folderOf(std::uint32_t right, bool forWriting, KeyFolder& scratch, const KeyFolder*& folder) const;
    // This key's contents for a reading call that needs right.
    Win32Error _readRecord(std::uint32_t right, std::shared_ptr<const KeyRecord>& record) const;
    // openKey through KeyReadCache; false when the cache cannot answer (then
    // the files can, with the exact error).
    bool _openCached(std::u16string_view subKey, std::uint32_t access, RegistryKey& result) const;
    // Ends openKey and createKey: result becomes a handle to key, or null
    // when error is set.
    static Win32Error _finishOpening(Win32Error error, KeyFolder key, std::uint32_t access, bool isViewRoot,
                                     RegistryKey& result);
    bool _hasRight(std::uint32_t right) const noexcept;

    Kind _kind = Kind::Null;
    PredefinedKey _predefined = PredefinedKey::CurrentUser;
    std::shared_ptr<const KeyFolder> _folder;
    FolderIdentity _identity;  // set for keys opened through KeyReadCache
    std::uint32_t _access = 0;
    bool _isViewRoot = false;
    std::uint64_t _id = 0;
    // Only handles that armed a request visit the notifier when they close.
    mutable std::atomic<bool> _armedNotification{false};
};

}  // namespace platform::registry
