/*
 * Stores each registry value as a DPAPI-protected blob over a tagged payload and reads it back the
 * same way. Writers build the payload in a secure QvMemStore, with the tag first through
 * startPayload and then the value. _protectAndWrite then protects it with the scope's flags and
 * stores the blob through the plain entry's setBinary. Readers reverse this: the plain entry's
 * getBinary, CryptUnprotectData into a secure store, and the tag read by _readPayload and checked
 * by _readTypedPayload. The value's bytes are then taken from offset kTagSize. usableCrypt32 is
 * checked before every protect and unprotect, so an unusable library fails each such call with
 * eNotInitialized.
 */
#include "runtime/Registry/QvSecureEntry.h"

#include <limits>
#include <new>
#include <span>
#include <vector>

#include "platform/dpapi/DataProtector.h"
#include "platform/dpapi/SecureBytes.h"
#include "runtime/Code/CCrypt32_Dll.h"
#include "runtime/Registry/QvEncryptedEntry.h"
#include "runtime/Registry/QvRegMultiString.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace {

// _readPayload has already read a tag of this size, so every payload a getter sees is at least
// this long and payload size minus kTagSize cannot wrap.
constexpr uint32 kTagSize = 4;
// Passed as the data description with every CryptProtectData call.
constexpr const QvChar* kDescription = u"Compatible with Win2k";

// Null unless the table exists, reports itself usable and has both function pointers bound, so
// callers may call either pointer without further checks.
CCrypt32_Dll* usableCrypt32()
{
    CCrypt32_Dll* table = CCrypt32_Dll::get();
    if (table == nullptr || !table->isUsable() || table->pCryptProtectData == nullptr ||
        table->pCryptUnprotectData == nullptr) {
        return nullptr;
    }
    return table;
}

QvResult dpapiNotAvailable(const char* file, int32 line, const char* function)
{
    return QvResult::makeError(QvError::eNotInitialized, u"CRYPT32.DLL is not available", file, line, function);
}

// A payload store that is wiped before it is freed, with its tag written.
QvResult startPayload(QvMemStore& payload, QvMemWriter& writer, uint32 tag)
{
    // Marked secure before anything is written, so the tag and the value share the wiped storage.
    payload.setSecure(true);
    const int32 code = writer.writeUInt32(tag);
    if (qvFailed(code)) return QvResult::errorReturned(code, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

} // namespace

// A nothrow new yields null when memory runs out, and the unique_ptr hands that null to the
// caller. keyString is used only by the fallback entry.
std::unique_ptr<QvRegEntry> QvSecureEntry::create(const QvString& keyPath, const QvString& keyString,
                                                  int32 rootSelector, int32 view)
{
    if (isDpapiUsable()) {
        return std::unique_ptr<QvRegEntry>(new (std::nothrow) QvSecureEntry(keyPath, rootSelector, view));
    }
    return std::unique_ptr<QvRegEntry>(new (std::nothrow) QvEncryptedEntry(keyPath, keyString, rootSelector, view));
}

bool QvSecureEntry::isDpapiUsable()
{
    return usableCrypt32() != nullptr;
}

QvSecureEntry::QvSecureEntry(const QvString& keyPath, int32 rootSelector, int32 view)
    : QvClearEntry(keyPath, rootSelector, view), _scope(rootSelector)
{
}

std::unique_ptr<QvRegEntry> QvSecureEntry::getSubEntry(const QvString& name)
{
    // Sub-entries use view 0 whatever this entry's view is; _scope is passed as the root selector
    // because the constructor stored the root selector as the scope.
    return std::unique_ptr<QvRegEntry>(new (std::nothrow) QvSecureEntry(_subKeyPath(name), _scope, 0));
}

QvResult QvSecureEntry::getValueType(const QvString& name, int32& type)
{
    QvMemStore payload;
    uint32 tag = 0;
    // The whole value is unprotected just to learn its tag, and type receives the raw tag rather
    // than a registry type; on failure type is left untouched.
    const QvResult result = _readPayload(name, payload, tag);
    if (result.failed()) return result;
    type = static_cast<int32>(tag);
    return result;
}

QvResult QvSecureEntry::getBinary(const QvString& name, QvMemBlock& value, const QvMemBlock& defaultValue)
{
    // The guard lets a caller pass the same block as both value and default.
    if (&value != &defaultValue) value = defaultValue;
    QvMemStore payload;
    const QvResult result = _readTypedPayload(name, kTypeBinary, payload);
    if (result.failed()) return result;
    value.setSecure(true);
    // The payload is the tag and the bytes: a 10-byte payload gives a 6-byte value. If the copy
    // fails, the default is put back.
    const QvResult copied = value.setData(payload.getData() + kTagSize, payload.getSize() - kTagSize);
    if (copied.failed()) {
        if (&value != &defaultValue) value = defaultValue;
        return QvResult::errorReturned(copied, QV_LOCATION);
    }
    return copied;
}

template <typename Integer>
QvResult QvSecureEntry::_readInteger(const QvString& name, Integer& value, Integer defaultValue, const char* file,
                                     int32 line, const char* function)
{
    value = defaultValue;
    QvMemStore payload;
    const QvResult result = _readTypedPayload(name, kTypeInteger, payload);
    if (result.failed()) return result;
    // The reader starts past the tag, so getAvailable is the stored integer's width: 4 after
    // setInt32 or 8 after setInt64.
    QvMemReader reader(payload, kTagSize);
    // Both widths carry tag 3; the payload's length tells them apart. A 64-bit
    // reader takes 64 bits whatever the length.
    const bool wide = sizeof(Integer) == sizeof(uint64) || reader.getAvailable() == sizeof(uint64);
    int64 number = 0;
    int32 code = 0;
    if (wide) {
        uint64 stored = 0;
        code = reader.readUInt64(&stored);
        number = static_cast<int64>(stored);
    } else {
        uint32 stored = 0;
        code = reader.readUInt32(&stored);
        // The int32 cast sign-extends: stored 0xFFFFFFFF becomes -1, so setInt32(-1) also reads
        // back as -1 through getInt64.
        number = static_cast<int32>(stored);
    }
    if (qvFailed(code)) return QvResult::errorReturned(code, file, line, function);
    // Only a 32-bit Integer is range-checked. A stored 4294967296 exceeds the int32 maximum and
    // gives eInvalidType while value still holds the default.
    if constexpr (sizeof(Integer) < sizeof(int64)) {
        if (number < std::numeric_limits<Integer>::min() || number > std::numeric_limits<Integer>::max()) {
            return QvResult::makeError(QvError::eInvalidType, u"The stored 64-bit value does not fit in 32 bits",
                                       file, line, function);
        }
    }
    // value is assigned only after every check passes, which is what keeps the default on each
    // failure path.
    value = static_cast<Integer>(number);
    return result;
}

QvResult QvSecureEntry::getInt64(const QvString& name, int64& value, int64 defaultValue)
{
    return _readInteger(name, value, defaultValue, QV_LOCATION);
}

QvResult QvSecureEntry::getInt32(const QvString& name, int32& value, int32 defaultValue)
{
    return _readInteger(name, value, defaultValue, QV_LOCATION);
}

QvResult QvSecureEntry::getMultiString(const QvString& name, QvRegMultiString& value,
                                       const QvRegMultiString& defaultValue)
{
    if (&value != &defaultValue) value = defaultValue;
    QvMemStore payload;
    const QvResult result = _readTypedPayload(name, kTypeMultiString, payload);
    if (result.failed()) return result;
    // The list is parsed into a local, so a malformed form leaves value at the default instead of
    // half-replaced.
    QvRegMultiString list;
    const QvResult parsed = list.setFromBytes(payload.getData() + kTagSize, payload.getSize() - kTagSize);
    if (parsed.failed()) return QvResult::errorReturned(parsed, QV_LOCATION);
    // Parsed items are marked secure before the list is copied out to the caller.
    for (QvString& item : list.items()) item.setSecure(true);
    value = list;
    return result;
}

QvResult QvSecureEntry::getString(const QvString& name, QvString& value, const QvChar* defaultValue)
{
    value = defaultValue;
    QvMemStore payload;
    const QvResult result = _readTypedPayload(name, kTypeString, payload);
    if (result.failed()) return result;
    QvMemReader reader(payload, kTagSize);
    QvString text;
    // Both the decoded text and the caller's string are marked secure before the text is put into
    // them.
    text.setSecure(true);
    const int32 code = reader.readString(text);
    if (qvFailed(code)) return QvResult::errorReturned(code, QV_LOCATION);
    value.setSecure(true);
    value = text;
    return result;
}

template <typename WriteValue>
QvResult QvSecureEntry::_writePayload(const QvString& name, uint32 tag, WriteValue writeValue, const char* file,
                                      int32 line, const char* function)
{
    // The steps run in this order: tag, then writeValue, then protection. A build failure is
    // reported at the caller's location, and protection reports its own.
    QvMemStore payload;
    QvMemWriter writer(payload);
    const QvResult started = startPayload(payload, writer, tag);
    if (started.failed()) return QvResult::errorReturned(started, file, line, function);
    const int32 code = writeValue(writer);
    if (qvFailed(code)) return QvResult::errorReturned(code, file, line, function);
    return _protectAndWrite(name, payload);
}

QvResult QvSecureEntry::setBinary(const QvString& name, const QvMemBlock& value)
{
    // The lambda captures value by reference; it is called within this call, while value is still
    // alive.
    return _writePayload(
        name, kTypeBinary, [&value](QvMemWriter& writer) { return writer.writeBytes(value.getData(), value.getSize()); },
        QV_LOCATION);
}

QvResult QvSecureEntry::setInt64(const QvString& name, int64 value)
{
    // The cast keeps all 64 bits, and _readInteger casts back, so negative values round-trip.
    return _writePayload(
        name, kTypeInteger, [value](QvMemWriter& writer) { return writer.writeUInt64(static_cast<uint64>(value)); },
        QV_LOCATION);
}

QvResult QvSecureEntry::setInt32(const QvString& name, int32 value)
{
    // This shares tag 3 with setInt64 but writes 4 bytes; readers tell the widths apart by the
    // payload length.
    return _writePayload(
        name, kTypeInteger, [value](QvMemWriter& writer) { return writer.writeUInt32(static_cast<uint32>(value)); },
        QV_LOCATION);
}

QvResult QvSecureEntry::setMultiString(const QvString& name, const QvRegMultiString& value)
{
    QvMemStore payload;
    QvMemWriter writer(payload);
    QvResult result = startPayload(payload, writer, kTypeMultiString);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    // The list's bytes are written straight into the writer's buffer. reserve must come first so
    // that getCurrentPointer has room, and advance moves past them afterwards. ["a","b"] takes 2 +
    // (2+2) + (2+2) = 10 bytes, after the 4-byte tag.
    const uint32 size = value.getByteSize();
    const int32 code = writer.reserve(size);
    if (qvFailed(code)) return QvResult::errorReturned(code, QV_LOCATION);
    result = value.get(writer.getCurrentPointer(), size);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    writer.advance(size);
    return _protectAndWrite(name, payload);
}

QvResult QvSecureEntry::setString(const QvString& name, const QvChar* value)
{
    // A null text fails as it does for the plain entry.
    if (value == nullptr) return QvClearEntry::setString(name, value);
    QvString text;
    // Marked secure before the caller's text is copied in, as the payload is.
    text.setSecure(true);
    text = value;
    return _writePayload(
        name, kTypeString, [&text](QvMemWriter& writer) { return writer.writeString(text); }, QV_LOCATION);
}

uint32 QvSecureEntry::_protectionFlags() const
{
    // A current-user scope protects for that user. Any other root adds the local-machine flag,
    // which lets DPAPI unprotect the blob for any user on the same machine. Readers pass the same
    // flags.
    return _scope == kCurrentUser ? platform::dpapi::kCryptProtectUiForbidden
                                  : platform::dpapi::kCryptProtectUiForbidden | platform::dpapi::kCryptProtectLocalMachine;
}

QvResult QvSecureEntry::_protectAndWrite(const QvString& name, const QvMemStore& payload)
{
    CCrypt32_Dll* crypt32 = usableCrypt32();
    if (crypt32 == nullptr) return dpapiNotAvailable(QV_LOCATION);
    std::vector<uint8> blob;
    // blob is filled by the call, and a nonzero return is the Win32 error turned into the
    // QvResult.
    const uint32 error =
        crypt32->pCryptProtectData(std::span<const uint8>(payload.getData(), payload.getSize()), kDescription, {},
                                   _protectionFlags(), blob);
    if (error != 0) {
        return QvResult::errorReturned(QvResult::fromWin32Error(u"CryptProtectData", static_cast<int32>(error)),
                                       QV_LOCATION);
    }
    const QvMemBlock stored(blob.data(), static_cast<uint32>(blob.size()));
    // The qualified call stores the blob as plain REG_BINARY; this class's own setBinary would
    // wrap it in a second payload.
    const QvResult result = QvClearEntry::setBinary(name, stored);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return result;
}

QvResult QvSecureEntry::_readPayload(const QvString& name, QvMemStore& payload, uint32& tag)
{
    QvMemBlock stored;
    // The qualified call reads the raw blob; this class's getBinary would call back into
    // _readPayload.
    QvResult result = QvClearEntry::getBinary(name, stored, QvMemBlock());
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);

    CCrypt32_Dll* crypt32 = usableCrypt32();
    if (crypt32 == nullptr) return dpapiNotAvailable(QV_LOCATION);
    platform::dpapi::SecureBytes plaintext;
    const uint32 error = crypt32->pCryptUnprotectData(std::span<const uint8>(stored.getData(), stored.getSize()), {},
                                                      _protectionFlags(), plaintext, nullptr);
    if (error != 0) {
        return QvResult::errorReturned(QvResult::fromWin32Error(u"CryptUnprotectData", static_cast<int32>(error)),
                                       QV_LOCATION);
    }
    // Marked secure before the plaintext is copied in, so the unprotected bytes land in wiped
    // storage.
    payload.setSecure(true);
    result = payload.setData(plaintext.data(), static_cast<uint32>(plaintext.size()));
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);

    QvMemReader reader(payload);
    // A plaintext shorter than 4 bytes fails here and never reaches a getter.
    const int32 code = reader.readUInt32(&tag);
    if (qvFailed(code)) return QvResult::errorReturned(code, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult QvSecureEntry::_readTypedPayload(const QvString& name, uint32 expectedTag, QvMemStore& payload)
{
    uint32 tag = 0;
    const QvResult result = _readPayload(name, payload, tag);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    // An integer value read through getString, for example, reaches this check and gives
    // eInvalidType.
    if (tag != expectedTag) {
        return QvResult::makeError(QvError::eInvalidType, u"The stored value is of another type", QV_LOCATION);
    }
    return result;
}
