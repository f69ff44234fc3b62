/*
 * Encrypts and decrypts byte blocks and strings under a key derived from a text. create hashes the
 * key text's UTF-8 bytes with MD5 into an AES-128 key and pairs it with a random generator; each
 * encryption then draws a fresh 16-byte IV. encryptBytes appends the IV and then the CFB8
 * ciphertext of the data followed by MD5(IV || data). decryptBytes reverses this and accepts the
 * result only when the recomputed digest matches the carried one. The string methods wrap the byte
 * methods with UTF-8 conversion, a trailing zero byte and Base64, and the buffers here that hold
 * key text, key bytes or plaintext are marked secure.
 */
#include "runtime/Crypto/QvLegacyCrypto.h"

#include <new>

#include <openssl/crypto.h>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/NewCrypto/ICipher.h"
#include "runtime/Shared/NewCrypto/IHash.h"
#include "runtime/Shared/NewCrypto/QvAes128Cfb8Decryptor.h"
#include "runtime/Shared/NewCrypto/QvAes128Cfb8Encryptor.h"
#include "runtime/Shared/NewCrypto/QvCryptoResults.h"
#include "runtime/Shared/NewCrypto/QvMd5Local.h"
#include "runtime/Shared/NewCrypto/QvRng.h"
#include "runtime/Shared/NewCrypto/QvSymmetricKey.h"
#include "runtime/Shared/Strings/QvBase64.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Strings/QvTextConversion.h"
#include "runtime/Shared/Strings/QvUTF8String.h"

namespace {

// Both sizes are fixed by the stored format, with a 16-byte IV in front and a 16-byte MD5 digest
// behind the data, so a block is 32 bytes longer than its data.
constexpr uint32 kIvSize = 16;
constexpr uint32 kDigestSize = 16;
// The cipher's padding setting; AES-CFB8 has one-byte blocks, so nothing is added.
constexpr int32 kPadding = 1;

// Turns a raw status code from the memory and crypto interfaces into a result that carries the
// caller's location.
QvResult failedCode(int32 code, const char* file, int32 line, const char* function)
{
    return QvResult::errorReturned(code, file, line, function);
}

// The output becomes the UTF-16 text of `count` UTF-8 bytes, written straight
// into its (secure) buffer so that no unwiped copy of the secret is made.
QvResult assignSecureUTF8(QvString& out, const char* bytes, int32 count)
{
    out.setSecure(true);
    // Counting the units first lets the buffer be sized exactly, and units + 1 keeps room for the
    // terminator: the 2 bytes of "é" give 1 unit and a 2-unit buffer. An empty input skips both
    // conversion calls.
    const int32 units = count == 0 ? 0 : QvTextConversion::utf16LengthOfUTF8(bytes, count, false);
    QvChar* buffer = out.getWritableBuffer(static_cast<uint32>(units) + 1);
    // The capacity check catches a buffer that came back smaller than asked for, so the bounded
    // conversion never writes past it.
    if (buffer == nullptr || out.getCapacity() < static_cast<uint32>(units) + 1) {
        return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    }
    const int32 written =
        count == 0 ? 0 : QvTextConversion::utf8ToUTF16Bounded(buffer, units + 1, bytes, count, false);
    // The length is taken from what the conversion reports as written.
    out.setLength(written);
    return QvResult(QvError::eNoError);
}

} // namespace

// An empty key text is refused; isEmpty must answer eNo, so any other status is refused as well.
QvResult QvLegacyCrypto::create(const QvString& keyText, std::shared_ptr<QvLegacyCrypto>& out)
{
    if (keyText.isEmpty() != QvStatus::eNo) {
        return QvCryptoResults::parameterCheckFailed(QvError::eBadParameter, u"keyStr.isEmpty() == QvStatus::eNo",
                                                     QV_LOCATION);
    }
    QvUTF8String utf8;
    utf8.setSecure(true);
    QvResult result = utf8.assign(keyText);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);

    std::shared_ptr<IHash> md5;
    result = QvMd5Local::create(md5);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    QvMemBlock keyText8(utf8.getText(), static_cast<uint32>(utf8.getNumBytes()));
    keyText8.setSecure(true);
    QvMemReader input(keyText8);
    QvMemStore keyBytes;
    keyBytes.setSecure(true);
    QvMemWriter digestWriter(keyBytes);
    // K is the 16-byte MD5 of the key text's UTF-8 bytes, without a terminator, written straight
    // into the secure store that becomes the key.
    const int32 code = md5->digest(input, digestWriter);
    if (qvFailed(code)) return failedCode(code, QV_LOCATION);

    std::shared_ptr<IKey> key;
    result = QvSymmetricKey::create(keyBytes, key);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    std::shared_ptr<QvRng> rng;
    result = QvRng::create(rng);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);

    // Construction comes after every step that can fail, so out is reset only when the whole
    // object exists. The nothrow new turns an allocation failure into eNoMemory instead of an
    // exception.
    QvLegacyCrypto* created = new (std::nothrow) QvLegacyCrypto(std::move(key), std::move(rng));
    if (created == nullptr) return failedCode(QvError::eNoMemory, QV_LOCATION);
    out.reset(created);
    return QvResult(QvError::eNoError);
}

QvLegacyCrypto::QvLegacyCrypto(std::shared_ptr<IKey> key, std::shared_ptr<QvRng> rng)
    : _key(std::move(key)), _rng(std::move(rng))
{
}

QvResult QvLegacyCrypto::encryptBytes(QvMemStore& out, const uint8* data, uint32 count)
{
    // Null data is accepted only with a count of 0, which encrypts an empty plaintext into a
    // 32-byte block.
    if (data == nullptr && count != 0) return failedCode(QvError::eNullPointer, QV_LOCATION);
    // The digest is appended to the data, so count + 16 must stay within the crypto input limit;
    // testing by subtraction keeps the addition from overflowing.
    if (count > QvCryptoResults::kMaxInputBytes - kDigestSize) {
        return QvCryptoResults::inputTooLarge(count, QV_LOCATION);
    }
    QvMemBlock iv;
    QvMemWriter ivWriter(iv);
    // A fresh IV on every call makes two encryptions of the same data differ.
    QvResult result = _rng->getBytes(kIvSize, ivWriter);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);

    // D = data || MD5(IV || data), the plaintext of the cipher.
    QvMemStore plaintext;
    plaintext.setSecure(true);
    QvMemWriter plaintextWriter(plaintext);
    int32 code = plaintextWriter.writeBytes(data, count);
    if (qvFailed(code)) return failedCode(code, QV_LOCATION);
    QvMemBlock digest;
    // The digest covers the IV as well as the data, so a block whose IV was altered fails
    // verification on decryption.
    result = _digest(iv.getData(), kIvSize, data, count, digest);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    code = plaintextWriter.writeBytes(digest.getData(), digest.getSize());
    if (qvFailed(code)) return failedCode(code, QV_LOCATION);

    QvMemReader ivReader(iv);
    std::shared_ptr<ICipher> encryptor;
    result = QvAes128Cfb8Encryptor::create(_key, ivReader, encryptor, kPadding);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);

    // The output is appended after whatever out already holds: 5 bytes of data add 16 + 5 + 16 =
    // 37 bytes, starting at the old size.
    const uint32 start = out.getSize();
    QvMemWriter output(out, start);
    code = output.writeBytes(iv.getData(), kIvSize);
    if (qvFailed(code)) return failedCode(code, QV_LOCATION);
    QvMemReader plaintextReader(plaintext);
    code = encryptor->process(plaintextReader, output);
    if (qvFailed(code)) {
        // A failed encryption cuts out back to its old size, so no half-written ciphertext stays
        // behind.
        out.resize(start);
        return failedCode(code, QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

QvResult QvLegacyCrypto::decryptBytes(QvMemBlock& out, const uint8* data, uint32 size)
{
    const uint32 minimum = kIvSize + kDigestSize;
    // The size check comes before the null check, so any input shorter than 32 bytes reports
    // eVerifyFailed.
    if (size < minimum) {
        return QvResult(QvError::eVerifyFailed,
                        u"QvLegacyCrypto::decryptBytes() Not enough data: got %Iud, expected at least %Iu",
                        static_cast<std::size_t>(size), static_cast<std::size_t>(minimum));
    }
    if (data == nullptr) return failedCode(QvError::eNullPointer, QV_LOCATION);

    // The first 16 bytes are the IV; the rest is the ciphertext of the data plus its digest.
    QvMemBlock iv(data, kIvSize);
    QvMemReader ivReader(iv);
    std::shared_ptr<ICipher> decryptor;
    QvResult result = QvAes128Cfb8Decryptor::create(_key, ivReader, decryptor, kPadding);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);

    QvMemBlock ciphertext(data + kIvSize, size - kIvSize);
    QvMemReader ciphertextReader(ciphertext);
    QvMemBlock plaintext;
    plaintext.setSecure(true);
    QvMemWriter plaintextWriter(plaintext);
    const int32 code = decryptor->process(ciphertextReader, plaintextWriter);
    if (qvFailed(code)) return failedCode(code, QV_LOCATION);
    // CFB8 keeps the length, so the plaintext must be exactly size - 16 bytes: 40 input bytes give
    // 24 plaintext bytes, 8 of data and 16 of digest.
    if (plaintext.getSize() != size - kIvSize) return failedCode(QvError::eVerifyFailed, QV_LOCATION);

    const uint32 dataSize = plaintext.getSize() - kDigestSize;
    const uint8* carried = plaintext.getData() + dataSize;
    QvMemBlock computed;
    result = _digest(iv.getData(), kIvSize, plaintext.getData(), dataSize, computed);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    // CRYPTO_memcmp takes the same time wherever the bytes differ. A wrong key yields a different
    // plaintext and so a mismatch, which cannot be told apart from damaged data.
    if (CRYPTO_memcmp(computed.getData(), carried, kDigestSize) != 0) {
        QvString computedText;
        QvString carriedText;
        computed.toHex(computedText);
        QvMemBlock(carried, kDigestSize).toHex(carriedText);
        QvDebug::logMessage(0, nullptr, nullptr, u"QvLegacyCrypto::decryptBytes() digest mismatch: got %s expected %s",
                            computedText.getText(), carriedText.getText());
        return QvResult(QvError::eVerifyFailed, u"QvLegacyCrypto::decryptBytes() digest mismatch: got %s expected %s",
                        computedText.getText(), carriedText.getText());
    }

    // out is marked secure before the copy so that the plaintext lands in wiped storage; its old
    // setting is restored only when the copy fails.
    const bool wasSecure = out.isSecure();
    out.setSecure(true);
    result = out.setData(plaintext.getData(), dataSize);
    if (result.failed()) {
        out.setSecure(wasSecure);
        return QvResult::errorReturned(result, QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

QvResult QvLegacyCrypto::encryptString(QvString& out, const QvString& text)
{
    QvUTF8String utf8;
    utf8.setSecure(true);
    QvResult result = utf8.assign(text);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);

    // A 2-character text "ab" gives 3 plaintext bytes and a 35-byte block, which Base64 turns into
    // 48 characters.
    QvMemStore block;
    // The UTF-8 bytes and their terminating zero.
    result = encryptBytes(block, reinterpret_cast<const uint8*>(utf8.getText()),
                          static_cast<uint32>(utf8.getNumBytes()) + 1);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    result = QvBase64::encode(out, block.getData(), block.getSize(), 0);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult QvLegacyCrypto::decryptString(QvString& out, const QvString& base64Text)
{
    QvMemBlock block;
    QvResult result = QvBase64::decode(block, base64Text);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    QvMemBlock plaintext;
    plaintext.setSecure(true);
    result = decryptBytes(plaintext, block.getData(), block.getSize());
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    const uint32 size = plaintext.getSize();
    // A plaintext without the trailing zero, including an empty one, is refused before conversion;
    // the zero itself is left out of the converted bytes.
    if (size == 0 || plaintext.getData()[size - 1] != 0) {
        return QvResult::makeError(QvError::eVerifyFailed, u"Decrypted string is not terminated", QV_LOCATION);
    }
    QvString text;
    result = assignSecureUTF8(text, reinterpret_cast<const char*>(plaintext.getData()), static_cast<int32>(size - 1));
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    // out is marked secure before it receives the text, so the copy is kept in wiped storage.
    out.setSecure(true);
    out = text;
    return QvResult(QvError::eNoError);
}

QvResult QvLegacyCrypto::_digest(const uint8* first, uint32 firstCount, const uint8* second, uint32 secondCount,
                                 QvMemBlock& digest) const
{
    // A new MD5 instance on each call carries no state between digests. update feeds the first
    // part, and digest feeds the second part and writes the 16-byte result, giving MD5(first ||
    // second).
    std::shared_ptr<IHash> md5;
    QvResult result = QvMd5Local::create(md5);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    QvMemBlock firstBlock(first, firstCount);
    QvMemBlock secondBlock(second, secondCount);
    // The second part is plaintext, so its block is secure; the first part is the IV.
    secondBlock.setSecure(true);
    QvMemReader firstReader(firstBlock);
    QvMemReader secondReader(secondBlock);
    QvMemWriter writer(digest);
    int32 code = md5->update(firstReader);
    // When update fails, digest is skipped and the update's code is returned.
    if (qvSucceeded(code)) code = md5->digest(secondReader, writer);
    if (qvFailed(code)) return failedCode(code, QV_LOCATION);
    return QvResult(QvError::eNoError);
}
