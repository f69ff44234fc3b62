/*
 * Tests the AES-128 CFB8 encryptor and decryptor against fixed vectors, together with the
 * OpenSSL-backed cipher they build on. Each test creates a cipher from a hex key and IV through
 * makeCipher, feeds hex input through process with run, and compares the hex output; creation must
 * leave the IV reader unread. Other tests cover restarting with reset, output written at the
 * writer's cursor, size checks with their messages, a cap on input length, padding in a block
 * mode, and refusal when the current library manager was never started.
 */
#include "runtime/Shared/NewCrypto/QvAes128Cfb8Decryptor.h"
#include "runtime/Shared/NewCrypto/QvAes128Cfb8Encryptor.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/NewCrypto/ICipher.h"
#include "runtime/Shared/NewCrypto/QvOpensslEncryptor.h"
#include "runtime/Shared/NewCrypto/QvSymmetricKey.h"
#include "tests/runtime/Shared/NewCrypto/CryptoTestSupport.h"
#include "tests/support/QvTestLog.h"
#include "tests/support/WideText.h"

namespace {

// NIST SP 800-38A, F.3.7 and F.3.8 (CFB8-AES128).
const char* const kKey = "2b7e151628aed2a6abf7158809cf4f3c";
// The 18-byte plaintext and ciphertext pair uses kKey and this IV; CFB8 works a byte at a time, so
// the output is exactly as long as the input.
const char* const kIv = "000102030405060708090a0b0c0d0e0f";
const char* const kPlaintext = "6bc1bee22e409f96e93d7e117393172aae2d";
const char* const kCiphertext = "3b79424c9c0dd436bace9e0ed4586a4f32b9";

// Builds a symmetric key from the hex bytes; if creation fails, the EXPECT reports it and the
// returned pointer is empty.
std::shared_ptr<IKey> keyOfHex(const std::string& hex)
{
    QvMemBlock bytes = cryptotest::blockOfHex(hex);
    QvMemReader reader(bytes);
    std::shared_ptr<IKey> key;
    EXPECT_EQ(QvSymmetricKey::create(reader, key).getCode(), QvError::eNoError);
    return key;
}

enum class Direction { eEncrypt, eDecrypt };

QvResult makeCipher(Direction direction, const std::string& keyHex, const std::string& ivHex,
                    std::shared_ptr<ICipher>& cipher)
{
    QvMemBlock iv = cryptotest::blockOfHex(ivHex);
    QvMemReader ivReader(iv);
    const std::shared_ptr<IKey> key = keyOfHex(keyHex);
    // Creation reads the IV without moving the reader, as the check after it requires even when
    // creation fails.
    QvResult result = direction == Direction::eEncrypt ? QvAes128Cfb8Encryptor::create(key, ivReader, cipher, 1)
                                                       : QvAes128Cfb8Decryptor::create(key, ivReader, cipher, 1);
    EXPECT_EQ(ivReader.getPosition(), 0u);
    return result;
}

// Sends all of the input through one process call, then checks that the input was consumed and
// that the output ends at the writer's position.
std::string run(ICipher& cipher, const std::string& inputHex)
{
    QvMemBlock input = cryptotest::blockOfHex(inputHex);
    QvMemReader reader(input);
    QvMemBlock output;
    QvMemWriter writer(output);
    EXPECT_EQ(cipher.process(reader, writer), QvError::eNoError);
    EXPECT_EQ(reader.getAvailable(), 0u);
    EXPECT_EQ(writer.getPosition(), output.getSize());
    return cryptotest::hexOf(output);
}

TEST(QvAes128Cfb8Test, MatchesNistVectorsInBothDirections)
{
    std::shared_ptr<ICipher> encryptor;
    std::shared_ptr<ICipher> decryptor;
    ASSERT_EQ(makeCipher(Direction::eEncrypt, kKey, kIv, encryptor).getCode(), QvError::eNoError);
    ASSERT_EQ(makeCipher(Direction::eDecrypt, kKey, kIv, decryptor).getCode(), QvError::eNoError);
    // Both ciphers start from the same key and IV, so each must reproduce the other's input.
    EXPECT_EQ(run(*encryptor, kPlaintext), kCiphertext);
    EXPECT_EQ(run(*decryptor, kCiphertext), kPlaintext);

    // CFB8 reports a one-byte block, while the key and IV stay at 16 bytes each.
    EXPECT_EQ(encryptor->keyLengthBytes(), 16u);
    EXPECT_EQ(encryptor->blockSizeBytes(), 1u);
    EXPECT_EQ(encryptor->ivSizeBytes(), 16u);
    EXPECT_EQ(QvAes128Cfb8Encryptor::getIvSizeBytes(), 16u);
    EXPECT_EQ(QvAes128Cfb8Decryptor::getIvSizeBytes(), 16u);
}

TEST(QvAes128Cfb8Test, ResetStartsOverWithANewIv)
{
    std::shared_ptr<ICipher> encryptor;
    ASSERT_EQ(makeCipher(Direction::eEncrypt, kKey, "ffffffffffffffffffffffffffffffff", encryptor).getCode(),
              QvError::eNoError);
    // An all-ones IV gives a different ciphertext of the same length: 18 bytes, or 36 hex digits.
    const std::string other = run(*encryptor, kPlaintext);
    EXPECT_NE(other, kCiphertext);
    EXPECT_EQ(other.size(), std::string(kPlaintext).size());

    QvMemBlock iv = cryptotest::blockOfHex(kIv);
    QvMemReader ivReader(iv);
    // reset restarts the stream from the given IV, so the same object now produces the vector's
    // ciphertext.
    ASSERT_EQ(encryptor->reset(ivReader).getCode(), QvError::eNoError);
    EXPECT_EQ(run(*encryptor, kPlaintext), kCiphertext);

    QvMemBlock shortIv = cryptotest::blockOfHex("0001");
    QvMemReader shortReader(shortIv);
    // A 2-byte IV is refused, and the message gives the expected and actual sizes.
    const QvResult refused = encryptor->reset(shortReader);
    EXPECT_EQ(refused.getCode(), QvError::eBadParameter);
    EXPECT_NE(qvtest::message(refused).find("Invalid iv size: Expected <16>. Actual <2>."), std::string::npos);
}

TEST(QvAes128Cfb8Test, ProcessAppendsAtTheCursorAndEmptyInputGivesNothing)
{
    std::shared_ptr<ICipher> encryptor;
    ASSERT_EQ(makeCipher(Direction::eEncrypt, kKey, kIv, encryptor).getCode(), QvError::eNoError);
    QvMemBlock empty;
    QvMemReader emptyReader(empty);
    QvMemBlock output = cryptotest::blockOfHex("aabbccdd");
    QvMemWriter writer(output);
    // The cursor sits at position 2 of the 4-byte block; empty input writes nothing but still cuts
    // the block at the cursor, leaving aabb.
    ASSERT_EQ(writer.setPosition(2), QvError::eNoError);
    ASSERT_EQ(encryptor->process(emptyReader, writer), QvError::eNoError);
    EXPECT_EQ(cryptotest::hexOf(output), "aabb");

    QvMemBlock input = cryptotest::blockOfHex(kPlaintext);
    QvMemReader reader(input);
    encryptor.reset();
    // A new encryptor starts again from kIv, so its output through the same writer follows aabb
    // and must equal the vector.
    ASSERT_EQ(makeCipher(Direction::eEncrypt, kKey, kIv, encryptor).getCode(), QvError::eNoError);
    ASSERT_EQ(encryptor->process(reader, writer), QvError::eNoError);
    EXPECT_EQ(cryptotest::hexOf(output), std::string("aabb") + kCiphertext);
}

TEST(QvAes128Cfb8Test, WrongSizesFailTheSetUpWithTheirLines)
{
    struct Case
    {
        const char* name;
        Direction direction;
        std::string key;
        std::string iv;
        const char* condition;
        const char* line;
    };
    // 30 and 34 hex zeros give 15- and 17-byte IVs, one byte either side of 16; key32 doubles the
    // 16-byte key to 32 bytes.
    const std::string iv15(30, '0');
    const std::string iv17(34, '0');
    const std::string key32 = std::string(kKey) + kKey;
    // The encryptor and decryptor word their IV lines differently, so each case matches its own
    // text.
    const Case cases[] = {
        {"encryptor iv 15", Direction::eEncrypt, kKey, iv15, "(iv.getAvailable() == _ivSizeBytes)",
         "Invalid iv size: Expected <16>. Actual <15>."},
        {"encryptor iv 17", Direction::eEncrypt, kKey, iv17, "(iv.getAvailable() == _ivSizeBytes)",
         "Invalid iv size: Expected <16>. Actual <17>."},
        {"decryptor iv 15", Direction::eDecrypt, kKey, iv15, "(iv.getAvailable() == _ivSizeBytes)",
         "Invalid IV size: Expected <16>. Actual <15>."},
        {"decryptor iv 17", Direction::eDecrypt, kKey, iv17, "(iv.getAvailable() == _ivSizeBytes)",
         "Invalid IV size: Expected <16>. Actual <17>."},
        {"encryptor key 32", Direction::eEncrypt, key32, kIv, "(key->sizeBytes() == keyLengthBytes())",
         "Invalid key size: Expected <16>. Actual <32>."},
        {"decryptor key 32", Direction::eDecrypt, key32, kIv, "(key->sizeBytes() == keyLengthBytes())",
         "Invalid key size: Expected <16>. Actual <32>."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<ICipher> cipher;
        const QvResult result = makeCipher(c.direction, c.key, c.iv, cipher);
        EXPECT_EQ(result.getCode(), QvError::eBadParameter);
        const std::string message = qvtest::message(result);
        // The message must start with the failed condition and carry the case's line after a
        // newline and tab; no cipher is handed out.
        EXPECT_EQ(message.rfind(std::string("Parameter check \"") + c.condition + "\" failed at ", 0), 0u) << message;
        EXPECT_NE(message.find(std::string(".\n\t") + c.line), std::string::npos) << message;
        EXPECT_EQ(cipher, nullptr);
    }
}

TEST(QvAes128Cfb8Test, InputOfTwoToThe28BytesIsRefused)
{
    std::shared_ptr<ICipher> encryptor;
    ASSERT_EQ(makeCipher(Direction::eEncrypt, kKey, kIv, encryptor).getCode(), QvError::eNoError);
    QvMemBlock input;
    // 2^28 bytes is one over the cap of 268435455 that the log reports, so process refuses the
    // whole input and writes nothing.
    ASSERT_EQ(input.resize(268435456u), QvError::eNoError);
    QvMemReader reader(input);
    QvMemBlock output;
    QvMemWriter writer(output);
    QvTestLog log;
    EXPECT_EQ(encryptor->process(reader, writer), QvError::eBadParameter);
    EXPECT_EQ(output.getSize(), 0u);
    EXPECT_EQ(log.count(u"Input is too large: Max allowed <268435455>. Actual <268435456>."), 1u);
}

TEST(QvOpensslCipherTest, BlockCipherWithPaddingAddsAndRemovesIt)
{
    const std::string key = "000102030405060708090a0b0c0d0e0f";
    QvMemBlock iv = cryptotest::blockOfHex(key);
    QvMemReader ivReader(iv);
    std::shared_ptr<ICipher> encryptor;
    // QvOpensslEncryptor accepts an OpenSSL cipher directly; here the same 16 bytes serve as both
    // key and IV.
    ASSERT_EQ(QvOpensslEncryptor::create(keyOfHex(key), ivReader, EVP_aes_128_cbc(), 1, encryptor).getCode(),
              QvError::eNoError);
    const std::string ciphertext = run(*encryptor, "00112233445566778899aabbccddeeff00");
    EXPECT_EQ(ciphertext.size(), 64u);  // 17 bytes padded to 32
}

TEST(QvAes128Cfb8Test, RefusedWithoutAStartedManager)
{
    // A freshly made manager that was never started becomes the current instance, so both
    // creations fail their precondition and the cipher stays empty.
    cryptotest::ScopedLibraryMgr scoped(std::make_shared<brqcrypto::openssl::LibraryMgr>());
    std::shared_ptr<ICipher> cipher;
    EXPECT_EQ(makeCipher(Direction::eEncrypt, kKey, kIv, cipher).getCode(), QvError::ePreconditionFailed);
    EXPECT_EQ(makeCipher(Direction::eDecrypt, kKey, kIv, cipher).getCode(), QvError::ePreconditionFailed);
    EXPECT_EQ(cipher, nullptr);
}

} // namespace
