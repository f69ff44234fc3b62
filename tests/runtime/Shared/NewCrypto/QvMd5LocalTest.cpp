/*
 * Tests the local MD5 hash through its IHash interface: one-shot digest, update in pieces, final,
 * and the cap on input size. Each final writes the digest and starts a fresh message, so a test
 * can reuse one hash object across cases. Digests are compared as lowercase hex.
 */
#include "runtime/Shared/NewCrypto/QvMd5Local.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "tests/runtime/Shared/NewCrypto/CryptoTestSupport.h"
#include "tests/support/QvTestLog.h"

namespace {

std::shared_ptr<IHash> makeMd5()
{
    std::shared_ptr<IHash> hash;
    EXPECT_EQ(QvMd5Local::create(hash).getCode(), QvError::eNoError);
    return hash;
}

// Ends the current message and returns its digest; afterwards the hash is ready for a new message.
std::string finalOf(IHash& hash)
{
    QvMemBlock digest;
    QvMemWriter writer(digest);
    EXPECT_EQ(hash.final(writer), QvError::eNoError);
    return cryptotest::hexOf(digest);
}

// Hashes one whole message with a single digest call and checks that all of the input was read.
std::string md5Of(IHash& hash, const std::string& message)
{
    QvMemBlock input = cryptotest::blockOf(message);
    QvMemReader reader(input);
    QvMemBlock digest;
    QvMemWriter writer(digest);
    EXPECT_EQ(hash.digest(reader, writer), QvError::eNoError);
    EXPECT_EQ(reader.getAvailable(), 0u);
    return cryptotest::hexOf(digest);
}

TEST(QvMd5LocalTest, MatchesTheTestSuiteOfRfc1321)
{
    const auto hash = makeMd5();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [message, expected] : cases) EXPECT_EQ(md5Of(*hash, message), expected) << message;
    EXPECT_EQ(hash->getDigestSize(), 16u);
    EXPECT_EQ(hash->getBlockSize(), 64u);
}

TEST(QvMd5LocalTest, FinalWithoutUpdateIsTheEmptyMessageEveryTime)
{
    const auto hash = makeMd5();
    // Two finals in a row both give the empty-message digest, so final resets the state.
    EXPECT_EQ(finalOf(*hash), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(finalOf(*hash), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(QvMd5LocalTest, PiecesHashLikeTheWholeAcrossBlockBoundaries)
{
    const auto hash = makeMd5();
    std::string message;
    // 300 bytes cycling through a to z spread over five 64-byte blocks.
    for (int i = 0; i < 300; ++i) message += static_cast<char>('a' + i % 26);
    const std::string whole = md5Of(*hash, message);

    // The splits sit at 55 and 56, where the 8-byte length stops fitting after the padding byte in
    // one block, around the 64-byte block edge, at 128, and at both ends.
    for (const std::size_t split : {1u, 55u, 56u, 63u, 64u, 65u, 128u, 299u}) {
        QvMemBlock first = cryptotest::blockOf(message.substr(0, split));
        QvMemBlock second = cryptotest::blockOf(message.substr(split));
        QvMemReader firstReader(first);
        QvMemReader secondReader(second);
        ASSERT_EQ(hash->update(firstReader), QvError::eNoError);
        ASSERT_EQ(hash->update(secondReader), QvError::eNoError);
        EXPECT_EQ(finalOf(*hash), whole) << split;
    }
}

TEST(QvMd5LocalTest, DigestIsWrittenAtTheCursorAndTheBlockCutAfterIt)
{
    const auto hash = makeMd5();
    QvMemBlock digest = cryptotest::blockOfHex("0102030405060708091011121314151617181920");
    QvMemWriter writer(digest);
    ASSERT_EQ(writer.setPosition(2), QvError::eNoError);
    // The 16-byte digest goes in at position 2 of the 20-byte block; the last 2 bytes are cut,
    // leaving 18 bytes with the writer at the end.
    ASSERT_EQ(hash->final(writer), QvError::eNoError);
    EXPECT_EQ(cryptotest::hexOf(digest), "0102d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(writer.getPosition(), 18u);
}

TEST(QvMd5LocalTest, InputOfTwoToThe28BytesIsRefused)
{
    const auto hash = makeMd5();
    QvMemBlock input;
    ASSERT_EQ(input.resize(268435456u), QvError::eNoError);
    QvTestLog log;
    QvMemReader tooLarge(input);
    // 2^28 bytes is one over the 268435455 cap, so nothing is read and the refusal is logged once.
    EXPECT_EQ(hash->update(tooLarge), QvError::eBadParameter);
    EXPECT_EQ(tooLarge.getAvailable(), 268435456u);
    EXPECT_EQ(log.count(u"Input is too large: Max allowed <268435455>. Actual <268435456>."), 1u);

    // The refusal left the hash usable.
    EXPECT_EQ(finalOf(*hash), "d41d8cd98f00b204e9800998ecf8427e");
}

} // namespace
