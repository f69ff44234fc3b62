#pragma once
// A registry entry whose values are protected with the data-protection API
// (DPAPI, "CRYPT32.DLL") before they are stored, and the factory that picks the
// protected entry of this machine.
//
// Each value is a REG_BINARY blob of CryptProtectData over a typed payload:
// the value-type number (1 string, 2 multi-string, 3 integer, 4 binary) as an
// unsigned big-endian 32-bit tag, then the string as a big-endian byte count and
// UTF-8, the REG_MULTI_SZ bytes of the list, the integer big-endian in 4 or 8
// bytes, or the binary bytes. Scope (the root selector) 1 protects per user,
// any other per machine (flags 1 or 5); the blob records which key it needs.
//
// Readers store the default first and leave it on every failure: the plain
// entry's failure, eNotInitialized when DPAPI is not available, the Win32
// error of CryptUnprotectData (a blob of another user or machine, or a damaged
// one), eInvalidType for a value of another type.

#include <memory>

#include "runtime/Registry/QvClearEntry.h"

class QvMemStore;

class QvSecureEntry : public QvClearEntry
{
public:
    // The protected entry of this machine, owned by the caller: a QvSecureEntry
    // (key path, root selector, view) when DPAPI is usable, else a
    // QvEncryptedEntry (key path, key string, root selector, view). Null when
    // memory ran out.
    static std::unique_ptr<QvRegEntry> create(const QvString& keyPath, const QvString& keyString,
                                              int32 rootSelector, int32 view);
    // True when "CRYPT32.DLL" and both its functions could be bound (decided on
    // first use, then kept for the run).
    static bool isDpapiUsable();

    QvSecureEntry(const QvString& keyPath, int32 rootSelector, int32 view = 0);

    // A protected entry for the sub-key, with this entry's root and scope, view 0.
    std::unique_ptr<QvRegEntry> getSubEntry(const QvString& name) override;
    // The stored tag, whatever it is (the value is unprotected to learn it).
    QvResult getValueType(const QvString& name, int32& type) override;
    QvResult getBinary(const QvString& name, QvMemBlock& value, const QvMemBlock& defaultValue) override;
    // An integer of either width; a 64-bit value answers through getInt32 only
    // when it fits in 32 bits, else eInvalidType.
    QvResult getInt64(const QvString& name, int64& value, int64 defaultValue) override;
    QvResult getInt32(const QvString& name, int32& value, int32 defaultValue) override;
    QvResult getMultiString(const QvString& name, QvRegMultiString& value,
                            const QvRegMultiString& defaultValue) override;
    QvResult getString(const QvString& name, QvString& value, const QvChar* defaultValue) override;
    QvResult setBinary(const QvString& name, const QvMemBlock& value) override;
    QvResult setInt64(const QvString& name, int64 value) override;
    QvResult setInt32(const QvString& name, int32 value) override;
    QvResult setMultiString(const QvString& name, const QvRegMultiString& value) override;
    QvResult setString(const QvString& name, const QvChar* value) override;
    // Its values are stored transformed: not in one clear write.
    QvResult changeValues(const QvRegValueChanges& changes) override { return QvRegEntry::changeValues(changes); }
    using QvRegEntry::setString;

    int32 getScope() const { return _scope; }

private:
    // The CryptProtectData flags of this entry's scope.
    uint32 _protectionFlags() const;
    // Protects the payload and writes the blob as the named REG_BINARY value.
    QvResult _protectAndWrite(const QvString& name, const QvMemStore& payload);
    // Builds the payload from the tag and what writeValue writes (it answers
    // the writer's code), then protects and writes it. Failures to build it are
    // reported at the caller's location.
    template <typename WriteValue>
    QvResult _writePayload(const QvString& name, uint32 tag, WriteValue writeValue, const char* file, int32 line,
                           const char* function);
    // Reads and unprotects the named value into the payload (secure) and reads
    // its tag; the value's bytes follow the tag (offset 4).
    QvResult _readPayload(const QvString& name, QvMemStore& payload, uint32& tag);
    // The same, with eInvalidType for another tag.
    QvResult _readTypedPayload(const QvString& name, uint32 expectedTag, QvMemStore& payload);
    // Reads an integer value of either stored width into value (the default
    // first, kept on failure). A payload too short, or a 64-bit number that
    // Integer cannot hold (eInvalidType), is reported at the caller's location.
    template <typename Integer>
    QvResult _readInteger(const QvString& name, Integer& value, Integer defaultValue, const char* file, int32 line,
                          const char* function);

    int32 _scope;
};
