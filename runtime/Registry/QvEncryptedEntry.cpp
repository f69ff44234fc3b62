/*
 * Encrypts each value before handing it to the clear entry's readers and writers, and decrypts
 * what they return, so the registry only ever holds ciphertext. The key text is the caller's or,
 * when that is empty, the process-wide system-bound text: the first hardware address (or the
 * fallback word) followed by the suffix, where settings under HKEY_LOCAL_MACHINE may replace both
 * built-in parts. The cipher is built once in each constructor; if that fails, _crypto stays null
 * and every reader and writer answers eBadState through _checkCrypto. Integers pass through
 * setString and _readText as decimal text, so they share the string path.
 */
#include "runtime/Registry/QvEncryptedEntry.h"

#include <new>
#include <vector>

#include "runtime/Code/QvHardwareInfo.h"
#include "runtime/Crypto/QvLegacyCrypto.h"
#include "runtime/Registry/QvRegMultiString.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Threads/QvMutex.h"
#include "runtime/Shared/Threads/QvMutexLock.h"

namespace {

// The built-in parts of the system-bound key text. Values stored by earlier runs
// were encrypted under them, so they never change; the settings may replace them.
constexpr const QvChar* kBuiltInFallbackWord = u"wharfkestrel";
constexpr const QvChar* kBuiltInSuffix = u"Vq7#tL2!mZ9$kR4&";

// A refused parent (no root) has sub-entries refused the same way: view 2 is
// what a machine refuses.
constexpr int32 kRefusedView = 2;

// An empty text marks the key as not yet built; the mutex covers both the building and the reading
// of it, so concurrent first calls build it only once.
struct SystemBoundKeyCache
{
    QvMutex mutex{u"Mutex to protect cached system bound key"};
    QvString text;
};

// Never destroyed: the mutex may log when it goes, which must not happen after
// the thread's log state is gone at exit.
SystemBoundKeyCache& systemBoundKeyCache()
{
    static SystemBoundKeyCache* const cache = new SystemBoundKeyCache();
    return *cache;
}

// The setting's text, or the built-in one when it is missing or empty.
QvString keyPartSetting(const QvChar* valueName, const QvChar* builtIn)
{
    // Each call opens its own key in the default view, so a missing settings key simply yields the
    // built-in text.
    QvClearEntry settings(QvEncryptedEntry::kSettingsKey, QvClearEntry::kLocalMachine);
    QvString value;
    // Marked secure before the read so that the fetched key part is held in secure storage from
    // the start.
    value.setSecure(true);
    // Both a failed read and a stored empty text fall back to the built-in part, since an empty
    // part would change the key and make earlier values unreadable.
    if (settings.getString(valueName, value, builtIn).failed() || value.isEmpty() == QvStatus::eYes) {
        value = builtIn;
    }
    return value;
}

QvString buildSystemBoundKey()
{
    QvString key;
    key.setSecure(true);
    std::vector<QvString> addresses;
    const QvResult query = QvHardwareInfo::getMacAddresses(addresses);
    // Only the first address returned is used, so the key depends on the order getMacAddresses
    // reports.
    if (query.succeeded() && !addresses.empty()) {
        key = addresses.front();
    } else {
        QvResult::logResult(3, query, QV_LOCATION);
        key = keyPartSetting(QvEncryptedEntry::kFallbackWordValue, kBuiltInFallbackWord);
    }
    // The suffix is appended in both branches; a failed append is logged and the key is returned
    // as it stands.
    const QvResult appended = key.append(keyPartSetting(QvEncryptedEntry::kSuffixValue, kBuiltInSuffix));
    if (appended.failed()) QvResult::logResult(3, appended, QV_LOCATION);
    return key;
}

} // namespace

QvEncryptedEntry::QvEncryptedEntry(const QvString& keyPath, const QvString& keyString, int32 rootSelector,
                                   int32 view)
    : QvClearEntry(keyPath, rootSelector, view)
{
    _keyText.setSecure(true);
    // An empty keyString selects the cached system-bound text.
    _keyText = keyString.isEmpty() == QvStatus::eYes ? getSystemBoundKey() : keyString;
    _setUpCrypto();
}

// Takes the text as given, with no empty test, so a sub-entry keeps its parent's text even when
// that was the system-bound one.
QvEncryptedEntry::QvEncryptedEntry(const QvString& keyPath, RootKey root, int32 view, const QvString& keyText)
    : QvClearEntry(keyPath, root, view)
{
    _keyText.setSecure(true);
    _keyText = keyText;
    _setUpCrypto();
}

QvEncryptedEntry::~QvEncryptedEntry() = default;

void QvEncryptedEntry::_setUpCrypto()
{
    // Resetting on failure guarantees a null _crypto, which is what _checkCrypto tests.
    const QvResult result = QvLegacyCrypto::create(_keyText, _crypto);
    if (result.failed()) {
        _crypto.reset();
        QvResult::logResult(3, result, QV_LOCATION);
    }
}

QvString QvEncryptedEntry::getSystemBoundKey()
{
    SystemBoundKeyCache& cache = systemBoundKeyCache();
    QvMutexLock guard(cache.mutex);
    // If the built text came out empty, the next call builds it again.
    if (cache.text.isEmpty() == QvStatus::eYes) {
        cache.text.setSecure(true);
        cache.text = buildSystemBoundKey();
    }
    // The copy is made before the guard is released, so the caller never shares the cached text.
    return cache.text;
}

void QvEncryptedEntry::forgetSystemBoundKeyForTesting()
{
    SystemBoundKeyCache& cache = systemBoundKeyCache();
    QvMutexLock guard(cache.mutex);
    cache.text.clear();
}

std::unique_ptr<QvRegEntry> QvEncryptedEntry::getSubEntry(const QvString& name)
{
    const QvString path = _subKeyPath(name);
    const std::optional<RootKey> root = getRoot();
    // A parent has no root only when its view 2 was refused on this machine, so giving the child
    // view 2 refuses it the same way; a rooted parent's child always gets view 0. The nothrow new
    // yields a null pointer when allocation fails.
    return std::unique_ptr<QvRegEntry>(new (std::nothrow) QvEncryptedEntry(
        path, root.value_or(RootKey::CurrentUser), root.has_value() ? 0 : kRefusedView, _keyText));
}

QvResult QvEncryptedEntry::getValueType(const QvString&, int32&)
{
    // Integers are stored as REG_SZ text, so the registry type would not tell the caller's type.
    return QvResult::errorReturned(QvError::eNotImplemented, QV_LOCATION);
}

QvResult QvEncryptedEntry::getBinary(const QvString& name, QvMemBlock& value, const QvMemBlock& defaultValue)
{
    // Skips the copy when the caller passed the same block as value and default.
    auto fail = [&](const QvResult& failure) {
        if (&value != &defaultValue) value = defaultValue;
        return failure;
    };
    QvResult result = _checkCrypto(QV_LOCATION);
    if (result.failed()) return fail(result);
    QvMemBlock stored;
    // Reads the raw encrypted block with an empty default; a missing key is not created.
    result = QvClearEntry::getBinary(name, stored, QvMemBlock());
    if (result.failed()) return fail(QvResult::errorReturned(result, QV_LOCATION));
    // Decrypts straight into the caller's block; a failure here restores the default over whatever
    // was written.
    result = _crypto->decryptBytes(value, stored.getData(), stored.getSize());
    if (result.failed()) return fail(QvResult::errorReturned(result, QV_LOCATION));
    value.setSecure(true);
    return result;
}

// Parses base 10; for example a stored text "-42" gives -42. The out value is written only after
// the parse succeeds.
template <typename Integer>
QvResult QvEncryptedEntry::_readDecimal(const QvString& name, Integer& value,
                                        QvResult (QvString::*parse)(Integer&, int32) const, const char* file,
                                        int32 line, const char* function)
{
    QvString text;
    QvResult result = _readText(name, text);
    if (result.failed()) return result;
    Integer parsed = 0;
    result = (text.*parse)(parsed, 10);
    if (result.failed()) return QvResult::errorReturned(result, file, line, function);
    value = parsed;
    return result;
}

QvResult QvEncryptedEntry::getInt64(const QvString& name, int64& value, int64 defaultValue)
{
    // The default is stored first because _readDecimal writes only on success, which keeps the
    // readers' rule of leaving the default on failure.
    value = defaultValue;
    return _readDecimal(name, value, &QvString::toInt64, QV_LOCATION);
}

QvResult QvEncryptedEntry::getInt32(const QvString& name, int32& value, int32 defaultValue)
{
    value = defaultValue;
    return _readDecimal(name, value, &QvString::toInt32, QV_LOCATION);
}

QvResult QvEncryptedEntry::getMultiString(const QvString& name, QvRegMultiString& value,
                                          const QvRegMultiString& defaultValue)
{
    auto fail = [&](const QvResult& failure) {
        if (&value != &defaultValue) value = defaultValue;
        return failure;
    };
    QvResult result = _checkCrypto(QV_LOCATION);
    if (result.failed()) return fail(result);
    QvRegMultiString stored;
    result = QvClearEntry::getMultiString(name, stored, QvRegMultiString());
    if (result.failed()) return fail(QvResult::errorReturned(result, QV_LOCATION));
    QvRegMultiString decrypted;
    // Each element is decrypted separately; one failure abandons the whole list and stores the
    // default.
    for (const QvString& element : stored.items()) {
        QvString text;
        text.setSecure(true);
        result = _crypto->decryptString(text, element);
        if (result.failed()) return fail(QvResult::errorReturned(result, QV_LOCATION));
        decrypted.items().push_back(text);
    }
    // Assigned only after every element decrypted, so the caller never sees a partial list.
    value = decrypted;
    return QvResult(QvError::eNoError);
}

QvResult QvEncryptedEntry::getString(const QvString& name, QvString& value, const QvChar* defaultValue)
{
    QvString text;
    const QvResult result = _readText(name, text);
    if (result.failed()) {
        // Any failure, including a missing cipher or a value that does not decrypt, leaves the
        // default.
        value = defaultValue;
        return result;
    }
    // Marked secure before assignment so the plain text lands in secure storage.
    value.setSecure(true);
    value = text;
    return result;
}

QvResult QvEncryptedEntry::setBinary(const QvString& name, const QvMemBlock& value)
{
    QvResult result = _checkCrypto(QV_LOCATION);
    if (result.failed()) return result;
    QvMemStore block;
    result = _crypto->encryptBytes(block, value.getData(), value.getSize());
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    // The encrypted block is written as REG_BINARY through the clear entry.
    result = QvClearEntry::setBinary(name, block);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return result;
}

template <typename Integer>
QvResult QvEncryptedEntry::_writeDecimal(const QvString& name, Integer value)
{
    // For example -42 becomes "-42", is encrypted by setString, and reads back through getString
    // as "-42" as well as through getInt32.
    QvString text(value, 10);
    text.setSecure(true);
    return setString(name, text.getText());
}

QvResult QvEncryptedEntry::setInt64(const QvString& name, int64 value)
{
    return _writeDecimal(name, value);
}

QvResult QvEncryptedEntry::setInt32(const QvString& name, int32 value)
{
    return _writeDecimal(name, value);
}

QvResult QvEncryptedEntry::setMultiString(const QvString& name, const QvRegMultiString& value)
{
    QvResult result = _checkCrypto(QV_LOCATION);
    if (result.failed()) return result;
    QvRegMultiString encrypted;
    for (const QvString& element : value.items()) {
        QvString text;
        // Each element becomes its own encrypted text, so the list keeps its item count.
        result = _crypto->encryptString(text, element);
        if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
        encrypted.items().push_back(text);
    }
    result = QvClearEntry::setMultiString(name, encrypted);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return result;
}

QvResult QvEncryptedEntry::setString(const QvString& name, const QvChar* value)
{
    QvResult result = _checkCrypto(QV_LOCATION);
    if (result.failed()) return result;
    // A null text fails as it does for the plain entry.
    if (value == nullptr) return QvClearEntry::setString(name, value);
    QvString text;
    text.setSecure(true);
    text = value;
    QvString base64;
    // The encrypted result is a text, stored as REG_SZ.
    result = _crypto->encryptString(base64, text);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    result = QvClearEntry::setString(name, base64.getText());
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return result;
}

QvResult QvEncryptedEntry::_checkCrypto(const char* file, int32 line, const char* function) const
{
    if (_crypto != nullptr) return QvResult(QvError::eNoError);
    const QvString location = QvDebug::locationText(file, line, function);
    return QvResult(QvError::eBadState, u"Parameter check \"%s\" failed at %s.", u"_crypto != 0", location.getText());
}

QvResult QvEncryptedEntry::_readText(const QvString& name, QvString& text)
{
    QvResult result = _checkCrypto(QV_LOCATION);
    if (result.failed()) return result;
    QvString stored;
    // The clear reader accepts REG_SZ, REG_EXPAND_SZ or the first REG_MULTI_SZ item, with an empty
    // default.
    result = QvClearEntry::getString(name, stored, u"");
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    text.setSecure(true);
    result = _crypto->decryptString(text, stored);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return result;
}
