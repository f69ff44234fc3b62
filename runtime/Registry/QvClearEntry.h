#pragma once
// A registry entry whose values are stored in the clear, over the registry
// stand-in (platform/registry). Every operation opens its own key handle and
// closes it before it returns, so one entry may serve several threads; the
// entry holds no lock and concurrent writers are left to the registry.
//
// Views: 0 the process's default view, 1 the 64-bit view on a 64-bit machine
// (else the default view), 2 the 64-bit view, 3 the 32-bit view. View 2 on a
// 32-bit machine is refused: the entry gets no root, every operation that opens
// or creates its key answers eBadHandle and the existence tests answer eNo.
//
// Key paths use "/" between names; it becomes "\" at the registry's interface.

#include <initializer_list>
#include <optional>
#include <span>
#include <string>

#include "platform/registry/RegistryConstants.h"
#include "platform/registry/RegistryKey.h"
#include "runtime/Registry/QvRegEntry.h"

class QvClearEntry : public QvRegEntry
{
public:
    using RootKey = platform::registry::PredefinedKey;

    // Root selectors of the first constructor.
    static constexpr int32 kLocalMachine = 0;
    static constexpr int32 kCurrentUser = 1;
    static constexpr int32 kClassesRoot = 2;
    static constexpr int32 kUsers = 3;

    // Access masks of the key openings.
    static constexpr uint32 kReadAccess = platform::registry::kKeyRead;
    static constexpr uint32 kWriteAccess = platform::registry::kKeyWrite;
    static constexpr uint32 kReadWriteAccess = 0x2001F;

    // Values written larger than this log a warning (and are written all the same).
    static constexpr uint32 kRecommendedMaxValueSize = 2048;

    // An unknown root selector logs an assertion and uses HKEY_CURRENT_USER.
    QvClearEntry(const QvString& keyPath, int32 rootSelector, int32 view = 0);
    QvClearEntry(const QvString& keyPath, RootKey root, int32 view = 0);

    QvResult valueExists(const QvString& name) override;
    QvResult subKeyExists(const QvString& name) override;
    QvResult deleteKey() override;
    // The sub-entry is in view 0, whatever this entry's view is.
    std::unique_ptr<QvRegEntry> getSubEntry(const QvString& name) override;
    // eUnexpected with type 0 for a value of another type (REG_DWORD_BIG_ENDIAN too).
    QvResult getValueType(const QvString& name, int32& type) override;
    // eInvalidType unless REG_BINARY. A missing key is not created.
    QvResult getBinary(const QvString& name, QvMemBlock& value, const QvMemBlock& defaultValue) override;
    // eInvalidType unless REG_QWORD.
    QvResult getInt64(const QvString& name, int64& value, int64 defaultValue) override;
    // REG_DWORD, or REG_DWORD_BIG_ENDIAN (byte-swapped); else eInvalidType.
    QvResult getInt32(const QvString& name, int32& value, int32 defaultValue) override;
    // eInvalidType unless REG_MULTI_SZ. A missing key is not created.
    QvResult getMultiString(const QvString& name, QvRegMultiString& value,
                            const QvRegMultiString& defaultValue) override;
    // REG_SZ, REG_EXPAND_SZ (not expanded) or the first item of REG_MULTI_SZ;
    // else eInvalidType.
    QvResult getString(const QvString& name, QvString& value, const QvChar* defaultValue) override;
    QvResult setBinary(const QvString& name, const QvMemBlock& value) override;
    QvResult setInt64(const QvString& name, int64 value) override;
    QvResult setInt32(const QvString& name, int32 value) override;
    QvResult setMultiString(const QvString& name, const QvRegMultiString& value) override;
    // A null text is a programming error: an assertion and eNullPointer.
    QvResult setString(const QvString& name, const QvChar* value) override;
    using QvRegEntry::setString;
    QvResult deleteValue(const QvString& name) override;
    QvResult changeValues(const QvRegValueChanges& changes) override;
    QvResult getSubKeyNames(std::vector<QvString>& names) override;
    QvResult getValueNames(std::vector<QvString>& names) override;

    const QvString& getKeyPath() const { return _keyPath; }
    int32 getView() const { return _view; }
    // Empty for a refused entry.
    std::optional<RootKey> getRoot() const { return _root; }

protected:
    // Open and create steps: the key of this entry with the access (plus the
    // view's flags); failures carry "RegOpenKeyEx" or "RegCreateKeyEx".
    QvResult _openKey(uint32 access, platform::registry::RegistryKey& key) const;
    QvResult _createKey(uint32 access, platform::registry::RegistryKey& key) const;
    // Writes one value with the size warning; failures carry "RegSetValueEx".
    QvResult _writeValue(const QvString& name, uint32 type, const uint8* data, uint32 size);
    // The same, with a failure to create the key reported at the caller's location.
    QvResult _writeValue(const QvString& name, uint32 type, const uint8* data, uint32 size, const char* file,
                         int32 line, const char* function);
    // Reads a value of any size into the block (type out); the key is only opened.
    QvResult _readRawValue(const QvString& name, uint32& type, QvMemBlock& data) const;
    // The path of the named sub-key of this entry's key.
    QvString _subKeyPath(const QvString& name) const;

    // The view's flags for the access mask.
    uint32 _viewFlags() const;
    // The root's handle; a null handle for a refused entry.
    platform::registry::RegistryKey _rootKey() const;

private:
    void _refuseViewOnThisMachine();
    // deleteKey for the key at a registry path, its sub-keys first.
    QvResult _deleteKeyTree(const std::u16string& registryPath) const;
    // Reads an integer value into bytes (type out): eInvalidType, reported at
    // the caller's location, for a type not accepted whatever the value's
    // size; then the registry's failure for a value too large for bytes.
    QvResult _readIntegerBytes(const QvString& name, std::span<uint8> bytes, uint32& type,
                               std::initializer_list<uint32> acceptedTypes, const char* file, int32 line,
                               const char* function) const;

    std::optional<RootKey> _root;
    QvString _keyPath;
    int32 _view = 0;
};
