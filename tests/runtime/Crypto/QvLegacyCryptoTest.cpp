/*
 * Checks QvLegacyCrypto against an independent OpenSSL reading of its stored block. The block is a
 * 16-byte IV, then AES-128-CFB8 ciphertext of the data followed by MD5 over the IV and data, keyed
 * by MD5 of the key text's UTF-8 bytes. Strings are encrypted with a trailing zero and stored as
 * Base64. Decryption must check the digest, leave the output untouched on any failure, and mark
 * what it returns as secure. Helpers build an instance, hash with MD5, decrypt a block
 * independently and copy blocks into byte vectors.
 */
#include "runtime/Crypto/QvLegacyCrypto.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/md5.h>

#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Strings/QvBase64.h"
#include "runtime/Shared/Strings/QvString.h"
#include "tests/support/QvTestLog.h"
#include "tests/support/WideText.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A failed create is recorded with the result's message, and the returned pointer is whatever
// create left.
std::shared_ptr<QvLegacyCrypto> makeCrypto(const QvChar* keyText)
{
    std::shared_ptr<QvLegacyCrypto> crypto;
    const QvResult result = QvLegacyCrypto::create(keyText, crypto);
    EXPECT_EQ(result.getCode(), QvError::eNoError) << qvtest::message(result);
    return crypto;
}

Bytes md5(const Bytes& bytes)
{
    // An MD5 digest is always 16 bytes; the reported size is not used.
    Bytes digest(16);
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_md5(), nullptr);
    return digest;
}

// An independent reading of the stored form: IV, then AES-128-CFB8 under
// MD5(key text) of the data and MD5(IV || data).
Bytes decryptIndependently(const std::string& keyText, const Bytes& block, Bytes& carriedDigest)
{
    // The key is MD5 of the std::string's raw bytes, so callers must pass the UTF-8 form of the
    // key text.
    const Bytes key = md5(Bytes(keyText.begin(), keyText.end()));
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // The block's first 16 bytes are the IV.
    EVP_DecryptInit_ex(context, EVP_aes_128_cfb8(), nullptr, key.data(), block.data());
    // CFB8 has no padding, so one update turns the remaining bytes into the same number of plain
    // bytes. Blocks must hold at least 32 bytes (IV and digest).
    Bytes plain(block.size() - 16);
    int written = 0;
    EVP_DecryptUpdate(context, plain.data(), &written, block.data() + 16, static_cast<int>(block.size() - 16));
    EVP_CIPHER_CTX_free(context);
    // The last 16 decrypted bytes are the carried digest, and the rest is the data.
    carriedDigest.assign(plain.end() - 16, plain.end());
    plain.erase(plain.end() - 16, plain.end());
    return plain;
}

Bytes bytesOf(const QvMemBlock& block)
{
    return Bytes(block.getData(), block.getData() + block.getSize());
}

// Returns the whole stored block, data.size() + 32 bytes long.
Bytes encryptedBlock(QvLegacyCrypto& crypto, const Bytes& data)
{
    QvMemStore block;
    EXPECT_EQ(crypto.encryptBytes(block, data.data(), static_cast<uint32>(data.size())).getCode(), QvError::eNoError);
    return bytesOf(block);
}

// The empty string encrypts as one zero byte: 16 + 1 + 16 = 33 bytes, which Base64 writes as 33 /
// 3 × 4 = 44 characters.
TEST(QvLegacyCryptoTest, TheEmptyStringIsA33ByteBlockIn44Base64Characters)
{
    const auto crypto = makeCrypto(u"key text");
    QvString stored;
    ASSERT_EQ(crypto->encryptString(stored, u"").getCode(), QvError::eNoError);
    EXPECT_EQ(stored.getLength(), 44u);

    QvMemBlock block;
    ASSERT_EQ(QvBase64::decode(block, stored).getCode(), QvError::eNoError);
    EXPECT_EQ(block.getSize(), 33u);
    Bytes carried;
    const Bytes plain = decryptIndependently("key text", bytesOf(block), carried);
    EXPECT_EQ(plain, Bytes{0});
    // The digest covers the IV followed by the zero terminator.
    Bytes ivAndData(block.getData(), block.getData() + 16);
    ivAndData.push_back(0);
    EXPECT_EQ(carried, md5(ivAndData));

    // Pre-filled so that success shows the text was replaced with an empty one.
    QvString text(u"unchanged");
    ASSERT_EQ(crypto->decryptString(text, stored).getCode(), QvError::eNoError);
    EXPECT_EQ(qvtest::wide(text), u"");
    EXPECT_TRUE(text.isSecure());
}

TEST(QvLegacyCryptoTest, BlocksFollowTheStoredFormat)
{
    // U+00FC encodes in UTF-8 as C3 BC, matching the byte string passed to the independent reader
    // below.
    const auto crypto = makeCrypto(u"Schl\u00fcssel");  // the key is MD5 of the UTF-8 bytes
    // A zero and a 0xFF byte inside the data show that bytes are not treated as text.
    const Bytes data = {'s', 'e', 'c', 'r', 'e', 't', 0x00, 0xFF};
    const Bytes block = encryptedBlock(*crypto, data);
    ASSERT_EQ(block.size(), data.size() + 32);
    Bytes carried;
    EXPECT_EQ(decryptIndependently("Schl\xc3\xbcssel", block, carried), data);
    Bytes ivAndData(block.begin(), block.begin() + 16);
    ivAndData.insert(ivAndData.end(), data.begin(), data.end());
    EXPECT_EQ(carried, md5(ivAndData));

    QvMemBlock plain;
    ASSERT_EQ(crypto->decryptBytes(plain, block.data(), static_cast<uint32>(block.size())).getCode(),
              QvError::eNoError);
    EXPECT_EQ(bytesOf(plain), data);
    EXPECT_TRUE(plain.isSecure());
}

// The two existing bytes stay in front, and encryption appends 3 + 32 = 35 bytes; decrypting from
// offset 2 recovers "xyz".
TEST(QvLegacyCryptoTest, EncryptBytesAppendsToTheOutput)
{
    const auto crypto = makeCrypto(u"k");
    QvMemStore out;
    ASSERT_EQ(out.setData("\xAA\xBB", 2).getCode(), QvError::eNoError);
    ASSERT_EQ(crypto->encryptBytes(out, reinterpret_cast<const uint8*>("xyz"), 3).getCode(), QvError::eNoError);
    ASSERT_EQ(out.getSize(), 2u + 35u);
    EXPECT_EQ(out.getData()[0], 0xAA);
    QvMemBlock plain;
    ASSERT_EQ(crypto->decryptBytes(plain, out.getData() + 2, 35).getCode(), QvError::eNoError);
    EXPECT_EQ(bytesOf(plain), (Bytes{'x', 'y', 'z'}));
}

// Encrypting the same text twice must give different stored texts, because each write draws its
// own IV; both must still decrypt.
TEST(QvLegacyCryptoTest, EveryWriteHasAFreshIvAndBothReadBack)
{
    const auto crypto = makeCrypto(u"key");
    const QvString text(u"p\u00e4ssw\u00f6rd \U0001F511");
    QvString first;
    QvString second;
    ASSERT_EQ(crypto->encryptString(first, text).getCode(), QvError::eNoError);
    ASSERT_EQ(crypto->encryptString(second, text).getCode(), QvError::eNoError);
    EXPECT_NE(qvtest::wide(first), qvtest::wide(second));
    for (const QvString* stored : {&first, &second}) {
        QvString back;
        ASSERT_EQ(crypto->decryptString(back, *stored).getCode(), QvError::eNoError);
        EXPECT_EQ(qvtest::wide(back), qvtest::wide(text));
    }
}

// Flips each of the (3 + 32) × 8 = 280 bits in turn, in the IV, ciphertext and digest alike. Each
// flip must give eVerifyFailed with both hex digests in the message, keep "kept" in the output,
// and log exactly one level-0 record with that message.
TEST(QvLegacyCryptoTest, AnyFlippedBitFailsTheDigestCheck)
{
    const auto crypto = makeCrypto(u"key");
    const Bytes block = encryptedBlock(*crypto, {'a', 'b', 'c'});
    const char* const mismatch = "QvLegacyCrypto::decryptBytes\\(\\) digest mismatch: got [0-9A-F]{32} expected [0-9A-F]{32}";
    for (std::size_t bit = 0; bit < block.size() * 8; ++bit) {
        Bytes damaged = block;
        damaged[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        QvMemBlock plain = QvMemBlock("kept", 4);
        QvTestLog log;
        const QvResult result = crypto->decryptBytes(plain, damaged.data(), static_cast<uint32>(damaged.size()));
        ASSERT_EQ(result.getCode(), QvError::eVerifyFailed) << bit;
        EXPECT_THAT(qvtest::message(result), ::testing::MatchesRegex(mismatch));
        EXPECT_EQ(bytesOf(plain), (Bytes{'k', 'e', 'p', 't'}));
        ASSERT_EQ(log.records().size(), 1u);
        EXPECT_EQ(log.records().front().level, 0);
        EXPECT_EQ(log.records().front().message, qvtest::wide(result.getMessage()));
    }
}

// A block written under one key fails the digest check under another.
TEST(QvLegacyCryptoTest, AnotherKeyFailsTheDigestCheck)
{
    const Bytes block = encryptedBlock(*makeCrypto(u"one key"), {'a'});
    QvMemBlock plain;
    EXPECT_EQ(makeCrypto(u"another key")->decryptBytes(plain, block.data(), 33).getCode(), QvError::eVerifyFailed);
}

// 31 bytes is one short of the 32-byte IV-plus-digest minimum, and the message reports both
// counts.
TEST(QvLegacyCryptoTest, ShortBlocksAreRefused)
{
    const auto crypto = makeCrypto(u"key");
    const Bytes block(31, 0);
    QvMemBlock plain;
    const QvResult result = crypto->decryptBytes(plain, block.data(), 31);
    EXPECT_EQ(result.getCode(), QvError::eVerifyFailed);
    EXPECT_EQ(qvtest::message(result), "QvLegacyCrypto::decryptBytes() Not enough data: got 31d, expected at least 32");
}

// No data gives an IV and digest only, 32 bytes, which decrypts to an empty block that replaces
// "x".
TEST(QvLegacyCryptoTest, ABlockOfNoBytesIsAnEmptyValue)
{
    const auto crypto = makeCrypto(u"key");
    const Bytes block = encryptedBlock(*crypto, {});
    ASSERT_EQ(block.size(), 32u);
    QvMemBlock plain("x", 1);
    ASSERT_EQ(crypto->decryptBytes(plain, block.data(), 32).getCode(), QvError::eNoError);
    EXPECT_EQ(plain.getSize(), 0u);
}

// encryptBytes adds no zero, so these Base64 texts decrypt to data with no final zero byte.
// decryptString must refuse both the empty and the "abc" payload and keep "kept".
TEST(QvLegacyCryptoTest, DecryptedStringsMustEndInAZeroByte)
{
    const auto crypto = makeCrypto(u"key");
    for (const Bytes& data : {Bytes{}, Bytes{'a', 'b', 'c'}}) {
        const Bytes block = encryptedBlock(*crypto, data);
        QvString stored;
        ASSERT_EQ(QvBase64::encode(stored, block.data(), static_cast<uint32>(block.size()), 0).getCode(),
                  QvError::eNoError);
        QvString text(u"kept");
        EXPECT_EQ(crypto->decryptString(text, stored).getCode(), QvError::eVerifyFailed);
        EXPECT_EQ(qvtest::wide(text), u"kept");
    }
}

// An empty key text fails the parameter check, and the out pointer stays null.
TEST(QvLegacyCryptoTest, AnEmptyKeyTextIsRefused)
{
    std::shared_ptr<QvLegacyCrypto> crypto;
    const QvResult result = QvLegacyCrypto::create(u"", crypto);
    EXPECT_EQ(result.getCode(), QvError::eBadParameter);
    EXPECT_EQ(qvtest::message(result).rfind("Parameter check \"keyStr.isEmpty() == QvStatus::eNo\" failed at ", 0),
              0u);
    EXPECT_EQ(crypto, nullptr);
}

} // namespace
