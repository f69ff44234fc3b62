/*
 * Reads and writes plain, unencrypted values of one registry key, named by a "/"-separated path
 * under a root key and a registry view. Each operation opens the key anew: reads go through
 * _openKey with read access, and writes go through _createKey, which creates the key when it is
 * missing. Both add the view's WOW64 flags from _viewFlags. The typed getters leave their default
 * in the output on any failure. Deletion walks the key's tree depth first, and getSubEntry builds
 * entries for child keys that share this entry's root.
 */
#include "runtime/Registry/QvClearEntry.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "runtime/Code/CAdvapi32_Dll_Wow64.h"
#include "runtime/Code/QvPlatform.h"
#include "runtime/Registry/QvRegMultiString.h"
#include "runtime/Registry/QvRegValueChanges.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Memory/QvMemBlock.h"

namespace {

namespace reg = platform::registry;

// View selectors: 0 adds no flags; 1 selects the 64-bit view only on a 64-bit machine; 2 always
// selects the 64-bit view and is refused on a 32-bit machine; 3 selects the 32-bit view.
constexpr int32 kViewDefault = 0;
constexpr int32 kViewNative64 = 1;
constexpr int32 kView64 = 2;
constexpr int32 kView32 = 3;

// Texts up to this many units are read with no heap block and in one read.
constexpr uint32 kShortTextUnits = 256;

// The registry takes "\" between names.
std::u16string toRegistryPath(const QvString& path)
{
    // "Software/App" becomes "Software\App"; any existing "\" stays as it is.
    std::u16string converted(path.getText(), path.getLength());
    for (char16_t& unit : converted) {
        if (unit == u'/') unit = u'\\';
    }
    return converted;
}

std::u16string_view nameOf(const QvString& name)
{
    // The view borrows the name's storage, so it is valid only while the name is alive and
    // unchanged.
    return std::u16string_view(name.getText(), name.getLength());
}

QvResult win32Failure(const QvChar* call, reg::Win32Error error)
{
    // Keeps the name of the failing Win32 call in the result.
    return QvResult::fromWin32Error(call, static_cast<int32>(error));
}

void logAssertionText(const char* file, int32 line, const char* function, const QvChar* format, int32 number = 0)
{
    const QvString location = QvDebug::locationText(file, line, function);
    QvDebug::logAssertionFormat(format, location.getText(), number);
}

template <typename Integer>
Integer readInteger(const uint8* bytes)
{
    Integer value = 0;
    // memcpy reads the byte buffer in native byte order, whatever its alignment.
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Collects the names that enumerateOne answers for the indexes 0, 1, ... until
// the registry has no more; the buffer fits the longest name the key's info
// gives. On failure the names found so far stay.
template <typename EnumerateOne>
QvResult collectNames(const reg::RegistryKey& key, uint32 reg::RegistryKeyInfo::*longestName,
                      const QvChar* enumerateCall, EnumerateOne enumerateOne, std::vector<QvString>& names)
{
    reg::RegistryKeyInfo info;
    reg::Win32Error error = key.queryInfo(info);
    if (error != reg::kErrorSuccess) return win32Failure(u"RegQueryInfoKey", error);
    // One unit more than the longest name leaves room for the terminator that the enumeration
    // writes.
    std::u16string buffer(info.*longestName + 1, u'\0');
    for (uint32 index = 0;; ++index) {
        // The length is reset on every pass because each enumeration overwrites it with the length
        // of the name it found.
        uint32 length = static_cast<uint32>(buffer.size());
        error = enumerateOne(index, buffer.data(), &length);
        if (error != reg::kErrorSuccess) break;
        names.emplace_back(std::u16string(buffer.data(), length).c_str());
    }
    // Running out of items is the normal end of the listing; any other error is reported under the
    // given call name.
    if (error == reg::kErrorNoMoreItems) return QvResult(QvError::eNoError);
    return win32Failure(enumerateCall, error);
}

} // namespace

QvClearEntry::QvClearEntry(const QvString& keyPath, int32 rootSelector, int32 view)
    : _keyPath(keyPath), _view(view)
{
    switch (rootSelector) {
    case kLocalMachine: _root = RootKey::LocalMachine; break;
    case kCurrentUser: _root = RootKey::CurrentUser; break;
    case kClassesRoot: _root = RootKey::ClassesRoot; break;
    case kUsers: _root = RootKey::Users; break;
    // An unknown selector is logged and falls back to the current user's root.
    default:
        logAssertionText(QV_LOCATION, u"Unknown key %d", rootSelector);
        _root = RootKey::CurrentUser;
        break;
    }
    _refuseViewOnThisMachine();
}

QvClearEntry::QvClearEntry(const QvString& keyPath, RootKey root, int32 view)
    : _root(root), _keyPath(keyPath), _view(view)
{
    _refuseViewOnThisMachine();
}

// A 64-bit view on a 32-bit machine clears the root, so every later open, create or delete starts
// from a default-constructed RegistryKey instead of a real root.
void QvClearEntry::_refuseViewOnThisMachine()
{
    if (_view == kView64 && !QvPlatform::is64BitMachine()) {
        logAssertionText(QV_LOCATION, u"You cannot acceess 64-bit registry on a non 64-bit system.");
        _root.reset();
    }
}

uint32 QvClearEntry::_viewFlags() const
{
    switch (_view) {
    case kView64: return reg::kKeyWow64_64Key;
    // The native selector asks for the 64-bit view only where one exists; on a 32-bit machine it
    // adds nothing.
    case kViewNative64: return QvPlatform::is64BitMachine() ? reg::kKeyWow64_64Key : 0;
    case kView32: return reg::kKeyWow64_32Key;
    default: return 0;
    }
}

reg::RegistryKey QvClearEntry::_rootKey() const
{
    // An unset root gives a default-constructed key.
    return _root ? reg::RegistryKey(*_root) : reg::RegistryKey();
}

QvResult QvClearEntry::_openKey(uint32 access, reg::RegistryKey& key) const
{
    // The path is converted on every call, and the view flags are or-ed into the requested access.
    const reg::Win32Error error = _rootKey().openKey(toRegistryPath(_keyPath), access | _viewFlags(), key);
    if (error != reg::kErrorSuccess) return win32Failure(u"RegOpenKeyEx", error);
    return QvResult(QvError::eNoError);
}

QvResult QvClearEntry::_createKey(uint32 access, reg::RegistryKey& key) const
{
    // RegCreateKeyEx opens the key when it exists and creates it otherwise, so writers need no
    // separate existence check.
    const reg::Win32Error error = _rootKey().createKey(toRegistryPath(_keyPath), access | _viewFlags(), key);
    if (error != reg::kErrorSuccess) return win32Failure(u"RegCreateKeyEx", error);
    return QvResult(QvError::eNoError);
}

QvResult QvClearEntry::valueExists(const QvString& name)
{
    reg::RegistryKey key;
    // A key that cannot be opened, for any reason, counts as a missing value rather than an error.
    if (_openKey(kReadAccess, key).failed()) return QvResult(QvStatus::eNo);
    // With null type, data and size pointers, the query only tests whether the value is present.
    const reg::Win32Error error = key.queryValue(nameOf(name), nullptr, nullptr, nullptr);
    if (error == reg::kErrorSuccess) return QvResult(QvStatus::eYes);
    if (error == reg::kErrorFileNotFound) return QvResult(QvStatus::eNo);
    return win32Failure(u"RegQueryValueEx", error);
}

QvResult QvClearEntry::subKeyExists(const QvString& name)
{
    reg::RegistryKey key;
    if (_openKey(kReadAccess, key).failed()) return QvResult(QvStatus::eNo);
    reg::RegistryKey subKey;
    // The sub-key name is converted as well, so "a/b" checks a nested key.
    const reg::Win32Error error = key.openKey(toRegistryPath(name), kReadAccess, subKey);
    if (error == reg::kErrorSuccess) return QvResult(QvStatus::eYes);
    if (error == reg::kErrorFileNotFound) return QvResult(QvStatus::eNo);
    return win32Failure(u"RegOpenKeyEx", error);
}

QvResult QvClearEntry::getValueType(const QvString& name, int32& type)
{
    // Set first so that every failure leaves the type unknown.
    type = kTypeUnknown;
    reg::RegistryKey key;
    const QvResult opened = _openKey(kReadAccess, key);
    if (opened.failed()) return QvResult::errorReturned(opened, QV_LOCATION);
    uint32 registryType = 0;
    const reg::Win32Error error = key.queryValue(nameOf(name), &registryType, nullptr, nullptr);
    if (error != reg::kErrorSuccess) return win32Failure(u"RegQueryValueEx", error);
    switch (registryType) {
    case reg::kRegSz:
    case reg::kRegExpandSz: type = kTypeString; break;
    case reg::kRegMultiSz: type = kTypeMultiString; break;
    case reg::kRegDword:
    case reg::kRegQword: type = kTypeInteger; break;
    case reg::kRegBinary: type = kTypeBinary; break;
    // Registry types with no mapping here, such as the big-endian dword, fail with eUnexpected.
    default: return QvResult::errorReturned(QvError::eUnexpected, QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

// The caller's location is passed through so that an eInvalidType points at getInt32 or getInt64.
// A value shorter than the span leaves the remaining bytes as the caller set them, and both
// callers zero them first.
QvResult QvClearEntry::_readIntegerBytes(const QvString& name, std::span<uint8> bytes, uint32& type,
                                         std::initializer_list<uint32> acceptedTypes, const char* file, int32 line,
                                         const char* function) const
{
    reg::RegistryKey key;
    const QvResult opened = _openKey(kReadAccess, key);
    if (opened.failed()) return opened;
    uint32 size = static_cast<uint32>(bytes.size());
    type = 0;
    const reg::Win32Error error = key.queryValue(nameOf(name), &type, bytes.data(), &size);
    // A value of another type is that, whatever its size.
    if (error != reg::kErrorSuccess && error != reg::kErrorMoreData) return win32Failure(u"RegQueryValueEx", error);
    if (std::find(acceptedTypes.begin(), acceptedTypes.end(), type) == acceptedTypes.end()) {
        return QvResult::errorReturned(QvError::eInvalidType, file, line, function);
    }
    // An accepted type that did not fit the span, such as an 8-byte value read for getInt32, fails
    // here with the more-data error.
    if (error != reg::kErrorSuccess) return win32Failure(u"RegQueryValueEx", error);
    return QvResult(QvError::eNoError);
}

QvResult QvClearEntry::getInt32(const QvString& name, int32& value, int32 defaultValue)
{
    // The default is stored first, so any failed read leaves it in place.
    value = defaultValue;
    uint8 bytes[4] = {};
    uint32 type = 0;
    const QvResult read =
        _readIntegerBytes(name, bytes, type, {reg::kRegDword, reg::kRegDwordBigEndian}, QV_LOCATION);
    if (read.failed()) return read;
    if (type == reg::kRegDword) {
        value = readInteger<int32>(bytes);
    } else {
        // A big-endian dword is assembled most significant byte first: the bytes 00 00 01 02 give
        // 258.
        value = static_cast<int32>(static_cast<uint32>(bytes[0]) << 24 | static_cast<uint32>(bytes[1]) << 16 |
                                   static_cast<uint32>(bytes[2]) << 8 | bytes[3]);
    }
    return QvResult(QvError::eNoError);
}

QvResult QvClearEntry::getInt64(const QvString& name, int64& value, int64 defaultValue)
{
    value = defaultValue;
    uint8 bytes[8] = {};
    uint32 type = 0;
    // Only REG_QWORD is accepted, and its 8 bytes are read in native order.
    const QvResult read = _readIntegerBytes(name, bytes, type, {reg::kRegQword}, QV_LOCATION);
    if (read.failed()) return read;
    value = readInteger<int64>(bytes);
    return QvResult(QvError::eNoError);
}

QvResult QvClearEntry::getString(const QvString& name, QvString& value, const QvChar* defaultValue)
{
    auto fail = [&](const QvResult& failure) {
        value = defaultValue;
        return failure;
    };
    reg::RegistryKey key;
    const QvResult opened = _openKey(kReadAccess, key);
    if (opened.failed()) return fail(opened);

    // A short text takes one read into the buffer on the stack; a longer one is
    // read again into room for its size and a terminator, even for an odd or
    // unterminated value. Each buffer keeps one more unit for the terminator.
    std::array<char16_t, kShortTextUnits + 1> shortText;
    std::u16string longText;
    char16_t* text = shortText.data();
    uint32 type = 0;
    uint32 size = kShortTextUnits * sizeof(char16_t);
    reg::Win32Error error = key.queryValue(nameOf(name), &type, reinterpret_cast<uint8*>(text), &size);
    if (error == reg::kErrorMoreData) {
        // After the more-data error, size holds the value's byte size. For 1001 bytes this gives
        // 502 units, of which 1002 bytes are offered to the second read, and the terminator later
        // goes at unit 500.
        longText.assign(size / 2 + 2, u'\0');
        text = longText.data();
        size = static_cast<uint32>((longText.size() - 1) * sizeof(char16_t));
        // If the value grew between the two reads, this read fails with more data again and the
        // default is used.
        error = key.queryValue(nameOf(name), &type, reinterpret_cast<uint8*>(text), &size);
    }
    if (error != reg::kErrorSuccess) return fail(win32Failure(u"RegQueryValueEx", error));
    // REG_EXPAND_SZ text is returned as stored, without expanding variables.
    if (type != reg::kRegSz && type != reg::kRegExpandSz && type != reg::kRegMultiSz) {
        return fail(QvResult::errorReturned(QvError::eInvalidType, QV_LOCATION));
    }
    // The text ends at the byte size rounded down to even, or at its first zero:
    // of a multi-string that leaves the first item.
    text[size / 2] = u'\0';
    value = text;
    return QvResult(QvError::eNoError);
}

QvResult QvClearEntry::_readRawValue(const QvString& name, uint32& type, QvMemBlock& data) const
{
    reg::RegistryKey key;
    const QvResult opened = _openKey(kReadAccess, key);
    if (opened.failed()) return opened;
    uint32 size = 0;
    // The loop starts with an empty buffer, so the first query only reports the size. Each
    // more-data answer resizes the buffer to the reported size and asks again, so a value that
    // grows between queries is followed until it fits.
    reg::Win32Error error = reg::kErrorMoreData;
    for (;;) {
        if (data.resize(size) != QvError::eNoError) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
        size = data.getSize();
        error = key.queryValue(nameOf(name), &type, data.getData(), &size);
        if (error != reg::kErrorMoreData) break;
    }
    if (error != reg::kErrorSuccess) return win32Failure(u"RegQueryValueEx", error);
    // The final size may be smaller than the buffer if the value shrank, so the block is cut to
    // what was read.
    data.resize(size);
    return QvResult(QvError::eNoError);
}

QvResult QvClearEntry::getBinary(const QvString& name, QvMemBlock& value, const QvMemBlock& defaultValue)
{
    uint32 type = 0;
    QvMemBlock bytes;
    QvResult result = _readRawValue(name, type, bytes);
    // Only REG_BINARY is accepted; a value of any other type is read and then refused.
    if (result.succeeded() && type != reg::kRegBinary) {
        result = QvResult::errorReturned(QvError::eInvalidType, QV_LOCATION);
    }
    if (result.failed()) {
        // The address check avoids assigning the default to itself when the caller passes the same
        // block as output and default.
        if (&value != &defaultValue) value = defaultValue;
        return result;
    }
    value.setData(bytes.getData(), bytes.getSize());
    return result;
}

QvResult QvClearEntry::getMultiString(const QvString& name, QvRegMultiString& value,
                                      const QvRegMultiString& defaultValue)
{
    uint32 type = 0;
    QvMemBlock bytes;
    QvResult result = _readRawValue(name, type, bytes);
    if (result.succeeded() && type != reg::kRegMultiSz) {
        result = QvResult::errorReturned(QvError::eInvalidType, QV_LOCATION);
    }
    if (result.succeeded()) {
        // A multi-string that fails to parse also yields the default.
        const QvResult parsed = value.setFromBytes(bytes.getData(), bytes.getSize());
        if (parsed.succeeded()) return parsed;
        result = QvResult::errorReturned(parsed, QV_LOCATION);
    }
    if (&value != &defaultValue) value = defaultValue;
    return result;
}

QvResult QvClearEntry::getSubKeyNames(std::vector<QvString>& names)
{
    // names is cleared first, so a failed open returns an empty list.
    names.clear();
    reg::RegistryKey key;
    const QvResult opened = _openKey(kReadAccess, key);
    if (opened.failed()) return QvResult::errorReturned(opened, QV_LOCATION);
    // The buffer for key names is sized by the longest sub-key name in the key's info.
    return collectNames(
        key, &reg::RegistryKeyInfo::maxSubKeyNameLength, u"RegEnumKeyEx",
        [&key](uint32 index, char16_t* buffer, uint32* length) { return key.enumKey(index, buffer, length); },
        names);
}

QvResult QvClearEntry::getValueNames(std::vector<QvString>& names)
{
    names.clear();
    reg::RegistryKey key;
    const QvResult opened = _openKey(kReadAccess, key);
    if (opened.failed()) return QvResult::errorReturned(opened, QV_LOCATION);
    // Only the names are fetched; the pointers for the value's type and data are null.
    return collectNames(
        key, &reg::RegistryKeyInfo::maxValueNameLength, u"RegEnumValue",
        [&key](uint32 index, char16_t* buffer, uint32* length) {
            return key.enumValue(index, buffer, length, nullptr, nullptr, nullptr);
        },
        names);
}

// This overload records its own location; the typed setters call the other overload with theirs.
QvResult QvClearEntry::_writeValue(const QvString& name, uint32 type, const uint8* data, uint32 size)
{
    return _writeValue(name, type, data, size, QV_LOCATION);
}

QvResult QvClearEntry::_writeValue(const QvString& name, uint32 type, const uint8* data, uint32 size,
                                   const char* file, int32 line, const char* function)
{
    reg::RegistryKey key;
    const QvResult created = _createKey(kWriteAccess, key);
    if (created.failed()) return QvResult::errorReturned(created, file, line, function);
    // Values above the recommended size are logged at level 2 but still written.
    if (size > kRecommendedMaxValueSize) {
        QvDebug::logMessage(2, nullptr, nullptr,
                            u"SetValue with size %Iu is not recommended \u2013 the recommendation is 2048 max",
                            static_cast<std::size_t>(size));
    }
    const reg::Win32Error error = key.setValue(nameOf(name), type, data, size);
    if (error != reg::kErrorSuccess) return win32Failure(u"RegSetValueEx", error);
    return QvResult(QvError::eNoError);
}

QvResult QvClearEntry::setInt32(const QvString& name, int32 value)
{
    uint8 bytes[sizeof value];
    // The int32 is stored as its four native-order bytes.
    std::memcpy(bytes, &value, sizeof value);
    return _writeValue(name, reg::kRegDword, bytes, sizeof bytes, QV_LOCATION);
}

QvResult QvClearEntry::setInt64(const QvString& name, int64 value)
{
    uint8 bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    return _writeValue(name, reg::kRegQword, bytes, sizeof bytes, QV_LOCATION);
}

QvResult QvClearEntry::setString(const QvString& name, const QvChar* value)
{
    // A null text is logged as an assertion and refused before the key is created.
    if (value == nullptr) {
        logAssertionText(QV_LOCATION, u"val cannot be NULL");
        return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    }
    const std::size_t length = std::char_traits<char16_t>::length(value);
    // The byte size includes the terminator: "ab" is written as (2 + 1) * 2 = 6 bytes.
    return _writeValue(name, reg::kRegSz, reinterpret_cast<const uint8*>(value),
                       static_cast<uint32>((length + 1) * sizeof(QvChar)));
}

QvResult QvClearEntry::setBinary(const QvString& name, const QvMemBlock& value)
{
    return _writeValue(name, reg::kRegBinary, value.getData(), value.getSize());
}

QvResult QvClearEntry::setMultiString(const QvString& name, const QvRegMultiString& value)
{
    QvMemBlock bytes;
    // The buffer is sized by the multi-string's own byte count and then filled by it.
    if (bytes.resize(value.getByteSize()) != QvError::eNoError) {
        return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    }
    const QvResult filled = value.get(bytes.getData(), bytes.getSize());
    if (filled.failed()) return QvResult::errorReturned(filled, QV_LOCATION);
    return _writeValue(name, reg::kRegMultiSz, bytes.getData(), bytes.getSize());
}

QvResult QvClearEntry::deleteValue(const QvString& name)
{
    reg::RegistryKey key;
    // Read and write access is needed because the value is deleted through this handle.
    const QvResult opened = _openKey(kReadWriteAccess, key);
    if (opened.failed()) {
        // An open that fails with eNotFound counts as success, as does a value that is already
        // gone, so deleting twice does not fail.
        if (opened.getCode() == QvError::eNotFound) return QvResult(QvError::eNoError);
        return opened;
    }
    const reg::Win32Error error = key.deleteValue(nameOf(name));
    if (error == reg::kErrorSuccess || error == reg::kErrorFileNotFound) return QvResult(QvError::eNoError);
    return win32Failure(u"RegDeleteValue", error);
}

QvResult QvClearEntry::changeValues(const QvRegValueChanges& changes)
{
    reg::RegistryKey key;
    // The key is created if needed, and all the changes go through one call on that handle.
    const QvResult created = _createKey(kWriteAccess, key);
    if (created.failed()) return QvResult::errorReturned(created, QV_LOCATION);
    const reg::Win32Error error = key.changeValues(changes.changes());
    if (error != reg::kErrorSuccess) return win32Failure(u"RegSetValueEx", error);
    return QvResult(QvError::eNoError);
}

QvResult QvClearEntry::deleteKey()
{
    // The path is converted once here; the recursion then works only on registry paths.
    return _deleteKeyTree(toRegistryPath(_keyPath));
}

// Works on registry paths ("\" between names) so that the names listed below the
// key, which may hold "/", are joined as they are and never split again.
QvResult QvClearEntry::_deleteKeyTree(const std::u16string& registryPath) const
{
    // The path is split at the last separator: "A\B\C" gives parent "A\B" and own name "C"; "A"
    // gives the root as parent and own name "A"; the empty path gives the root and an empty name.
    const size_t separator = registryPath.rfind(u'\\');
    const bool topLevel = separator == std::u16string::npos;
    const std::u16string parentPath = topLevel ? std::u16string() : registryPath.substr(0, separator);
    const std::u16string ownName = topLevel ? registryPath : registryPath.substr(separator + 1);

    reg::RegistryKey parent;
    reg::Win32Error error = _rootKey().openKey(parentPath, kReadWriteAccess | _viewFlags(), parent);
    // A missing parent means the key is already gone, which counts as success.
    if (error == reg::kErrorFileNotFound) return QvResult(QvError::eNoError);
    if (error != reg::kErrorSuccess) return win32Failure(u"RegOpenKeyEx", error);

    const bool sixtyFourBit = QvPlatform::is64BitMachine();
    CAdvapi32_Dll_Wow64* advapi32 = nullptr;
    // On a 64-bit machine the delete must go through RegDeleteKeyEx, which takes the view flags.
    // It is checked before anything is deleted, so a missing export leaves the tree untouched.
    if (sixtyFourBit) {
        advapi32 = CAdvapi32_Dll_Wow64::get();
        if (advapi32 == nullptr || !advapi32->isUsable() || advapi32->pRegDeleteKeyExW == nullptr) {
            return QvResult::makeError(QvError::eNotInitialized, u"Could not load ADVAPI32.DLL", QV_LOCATION);
        }
    }

    // Windows deletes only keys without sub-keys: the leaves go first. A failed
    // listing still leaves the names found before it to delete.
    std::vector<QvString> children;
    reg::RegistryKey key;
    // If the key cannot be opened for listing, the walk goes straight on to deleting the key
    // itself.
    if (_rootKey().openKey(registryPath, kReadAccess | _viewFlags(), key) == reg::kErrorSuccess) {
        collectNames(
            key, &reg::RegistryKeyInfo::maxSubKeyNameLength, u"RegEnumKeyEx",
            [&key](uint32 index, char16_t* buffer, uint32* length) { return key.enumKey(index, buffer, length); },
            children);
        // The listing handle is closed before the children are deleted and is not used again.
        key.close();
    }
    for (const QvString& child : children) {
        const std::u16string childPath =
            registryPath.empty() ? std::u16string(nameOf(child)) : registryPath + u'\\' + std::u16string(nameOf(child));
        const QvResult deleted = _deleteKeyTree(childPath);
        // The first child that cannot be deleted stops the walk; children already deleted stay
        // deleted.
        if (deleted.failed()) return QvResult::errorReturned(deleted, QV_LOCATION);
    }
    // The empty path names the root, which cannot go: emptied, it is done.
    if (registryPath.empty()) return QvResult(QvError::eNoError);

    if (sixtyFourBit) {
        // The reserved argument is 0, and a key that vanished in the meantime counts as success.
        error = advapi32->pRegDeleteKeyExW(parent, ownName, kReadWriteAccess | _viewFlags(), 0);
        if (error != reg::kErrorSuccess && error != reg::kErrorFileNotFound) {
            return win32Failure(u"RegDeleteKeyEx", error);
        }
    } else {
        // On a 32-bit machine the plain delete is used, which takes no view flags.
        error = parent.deleteKey(ownName);
        if (error != reg::kErrorSuccess && error != reg::kErrorFileNotFound) {
            return win32Failure(u"RegDeleteKey", error);
        }
    }
    return QvResult(QvError::eNoError);
}

QvString QvClearEntry::_subKeyPath(const QvString& name) const
{
    // An empty key path yields the name alone; otherwise "Software" and "App" give "Software/App".
    return _keyPath.getLength() == 0 ? name : _keyPath + u"/" + name;
}

std::unique_ptr<QvRegEntry> QvClearEntry::getSubEntry(const QvString& name)
{
    // The sub-entry is built with the default view and the current-user root, which is then
    // replaced by this entry's root (including an unset one), so it reaches the same hive.
    auto entry = std::make_unique<QvClearEntry>(_subKeyPath(name), RootKey::CurrentUser, kViewDefault);
    entry->_root = _root;
    return entry;
}
