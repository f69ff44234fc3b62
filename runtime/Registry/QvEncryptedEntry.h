#pragma once
// A registry entry that encrypts every value itself (QvLegacyCrypto:
// AES-128-CFB8 with an MD5 check), for systems without DPAPI and for the values
// written there. The key text is the one given, or, when it is empty, the
// system-bound key text: the first Ethernet or 802.11 adapter's hardware
// address as 12 lower-case hexadecimal digits (else the fallback word) followed
// by the suffix.
//
// Stored forms: setString and the integers (as signed decimal text) are REG_SZ
// Base64 texts, setMultiString a REG_MULTI_SZ list of such texts, setBinary the
// raw encrypted block as REG_BINARY.
//
// The fallback word and the suffix are the HKEY_LOCAL_MACHINE values
// "SystemBoundKeyFallbackWord" and "SystemBoundKeySuffix" (REG_SZ) under
// "SOFTWARE/Vaskel/QvRT/", read once per process; without them (or when empty)
// the built-in texts hold, so that values stored earlier stay readable.
//
// Every value operation fails with eBadState ("_crypto != 0") when the cipher
// could not be set up. Readers store the default on every failure.

#include <memory>

#include "runtime/Registry/QvClearEntry.h"

class QvLegacyCrypto;

class QvEncryptedEntry : public QvClearEntry
{
public:
    static constexpr const QvChar* kSettingsKey = u"SOFTWARE/Vaskel/QvRT/";
    static constexpr const QvChar* kFallbackWordValue = u"SystemBoundKeyFallbackWord";
    static constexpr const QvChar* kSuffixValue = u"SystemBoundKeySuffix";

    // A failure to set up the cipher is logged at level 3 and leaves the entry
    // without one.
    QvEncryptedEntry(const QvString& keyPath, const QvString& keyString, int32 rootSelector, int32 view = 0);
    ~QvEncryptedEntry() override;

    // The system-bound key text, built on the first call (under the mutex
    // "Mutex to protect cached system bound key") and never rebuilt in the run.
    static QvString getSystemBoundKey();
    // For tests: the next getSystemBoundKey builds the text again (and reads the
    // settings again).
    static void forgetSystemBoundKeyForTesting();

    // An encrypted entry for the sub-key, with this entry's key text, root and view 0.
    std::unique_ptr<QvRegEntry> getSubEntry(const QvString& name) override;
    // eNotImplemented; the type is not set.
    QvResult getValueType(const QvString& name, int32& type) override;
    QvResult getBinary(const QvString& name, QvMemBlock& value, const QvMemBlock& defaultValue) override;
    QvResult getInt64(const QvString& name, int64& value, int64 defaultValue) override;
    QvResult getInt32(const QvString& name, int32& value, int32 defaultValue) override;
    QvResult getMultiString(const QvString& name, QvRegMultiString& value,
                            const QvRegMultiString& defaultValue) override;
    QvResult getString(const QvString& name, QvString& value, const QvChar* defaultValue) override;
    QvResult setBinary(const QvString& name, const QvMemBlock& value) override;
    QvResult setInt64(const QvString& name, int64 value) override;
    QvResult setInt32(const QvString& name, int32 value) override;
    // Nothing is written when one element fails.
    QvResult setMultiString(const QvString& name, const QvRegMultiString& value) override;
    QvResult setString(const QvString& name, const QvChar* value) override;
    // Its values are stored transformed: not in one clear write.
    QvResult changeValues(const QvRegValueChanges& changes) override { return QvRegEntry::changeValues(changes); }
    using QvRegEntry::setString;

private:
    QvEncryptedEntry(const QvString& keyPath, RootKey root, int32 view, const QvString& keyText);
    void _setUpCrypto();
    QvResult _checkCrypto(const char* file, int32 line, const char* function) const;
    // Reads and decrypts a text value into a secure string.
    QvResult _readText(const QvString& name, QvString& text);
    // Integers are stored as their signed decimal text. A text that parse
    // refuses is reported at the caller's location; value changes only on
    // success.
    template <typename Integer>
    QvResult _readDecimal(const QvString& name, Integer& value, QvResult (QvString::*parse)(Integer&, int32) const,
                          const char* file, int32 line, const char* function);
    template <typename Integer>
    QvResult _writeDecimal(const QvString& name, Integer value);

    QvString _keyText;
    std::shared_ptr<QvLegacyCrypto> _crypto;
};
