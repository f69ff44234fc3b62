#pragma once
// The cipher layer of the self-encrypted registry entries. A block of n
// plaintext bytes is stored as n + 32 bytes:
//
//   offset  size    field
//   0       16      IV, fresh random bytes for every block
//   16      n + 16  AES-128-CFB8 (key K, this IV) of the plaintext followed by
//                   MD5(IV || plaintext)
//
// K is MD5 of the UTF-8 bytes of the key text. Strings are encrypted as their
// UTF-8 bytes plus one zero byte and carried as Base64 without line breaks.
// Values written by earlier runs are read back, so this format never changes.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

class IKey;
class QvMemBlock;
class QvMemStore;
class QvRng;
class QvString;

class QvLegacyCrypto
{
public:
    // eBadParameter "Parameter check "keyStr.isEmpty() == QvStatus::eNo" ..." for
    // an empty key text; the failures of MD5, the key and the random generator;
    // eNoMemory. The out pointer is set only on success.
    static QvResult create(const QvString& keyText, std::shared_ptr<QvLegacyCrypto>& out);

    QvLegacyCrypto(const QvLegacyCrypto&) = delete;
    QvLegacyCrypto& operator=(const QvLegacyCrypto&) = delete;

    // Appends the encrypted block of the bytes to the output.
    QvResult encryptBytes(QvMemStore& out, const uint8* data, uint32 count);
    // The plaintext of an encrypted block; the output is set only on success
    // (and then marked secure). eVerifyFailed "QvLegacyCrypto::decryptBytes() Not
    // enough data: ..." below 32 bytes, eVerifyFailed "QvLegacyCrypto::
    // decryptBytes() digest mismatch: got <computed> expected <carried>" (also
    // logged at level 0) for a damaged block, another key or another machine.
    QvResult decryptBytes(QvMemBlock& out, const uint8* data, uint32 size);
    // The Base64 text of the encrypted block of the text's UTF-8 bytes and a
    // zero byte.
    QvResult encryptString(QvString& out, const QvString& text);
    // The text of such a Base64 text; eVerifyFailed when the plaintext is empty
    // or does not end in a zero byte. The output is set only on success.
    QvResult decryptString(QvString& out, const QvString& base64Text);

private:
    QvLegacyCrypto(std::shared_ptr<IKey> key, std::shared_ptr<QvRng> rng);
    // MD5(first || second) into the output.
    QvResult _digest(const uint8* first, uint32 firstCount, const uint8* second, uint32 secondCount,
                     QvMemBlock& digest) const;

    std::shared_ptr<IKey> _key;
    std::shared_ptr<QvRng> _rng;
};
