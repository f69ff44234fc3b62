/*
 * Checks SHA-1 through QvSha1 and an OpenSSL-backed hash through the same IHash interface. The
 * tests cover digest and block sizes, known digests for back-to-back messages on one object, the
 * input-size limit, a null hash method, and refusal before the library manager is started.
 * digestOf runs a whole message through digest() with a reader over its bytes, and returns the hex
 * of what the writer received.
 */
#include "runtime/Shared/NewCrypto/QvSha1.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/NewCrypto/IHash.h"
#include "runtime/Shared/NewCrypto/QvOpensslHash.h"
#include "tests/runtime/Shared/NewCrypto/CryptoTestSupport.h"
#include "tests/support/QvTestLog.h"
#include "tests/support/WideText.h"

namespace {

std::string digestOf(IHash& hash, const std::string& message)
{
    QvMemBlock input = cryptotest::blockOf(message);
    QvMemReader reader(input);
    QvMemBlock digest;
    QvMemWriter writer(digest);
    EXPECT_EQ(hash.digest(reader, writer), QvError::eNoError);
    return cryptotest::hexOf(digest);
}

TEST(QvSha1Test, HashesOneMessageAfterAnother)
{
    std::shared_ptr<IHash> hash;
    ASSERT_EQ(QvSha1::create(hash).getCode(), QvError::eNoError);
    EXPECT_EQ(hash->getDigestSize(), 20u);
    EXPECT_EQ(hash->getBlockSize(), 64u);
    // The second digest does not include "abc", so digest() leaves the object ready for the next
    // message.
    EXPECT_EQ(digestOf(*hash, "abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(digestOf(*hash, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    QvMemBlock digest;
    QvMemWriter writer(digest);
    // final() with no input since the last digest gives the well-known SHA-1 of empty input,
    // confirming that digest() reset the state.
    ASSERT_EQ(hash->final(writer), QvError::eNoError);
    EXPECT_EQ(cryptotest::hexOf(digest), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(QvSha1Test, InputOfTwoToThe28BytesIsRefused)
{
    std::shared_ptr<IHash> hash;
    ASSERT_EQ(QvSha1::create(hash).getCode(), QvError::eNoError);
    QvMemBlock input;
    // One byte past the 268435455 limit. The block is allocated only so the reader reports that
    // size.
    ASSERT_EQ(input.resize(268435456u), QvError::eNoError);
    QvTestLog log;
    QvMemReader tooLarge(input);
    EXPECT_EQ(hash->update(tooLarge), QvError::eBadParameter);
    EXPECT_EQ(log.count(u"Input is too large: Max allowed <268435455>. Actual <268435456>."), 1u);
}

TEST(QvOpensslHashTest, ANullMethodIsAParameterCheckFailure)
{
    std::shared_ptr<IHash> hash;
    const QvResult result = QvOpensslHash::create(nullptr, hash);
    EXPECT_EQ(result.getCode(), QvError::eBadParameter);
    // rfind at position 0 checks that the message starts with this prefix; the source location
    // that follows varies.
    EXPECT_EQ(qvtest::message(result).rfind("Parameter check \"hashMethod\" failed at ", 0), 0u);
    EXPECT_EQ(hash, nullptr);

    // Any EVP method can be passed. The SHA-256 digest of "abc" shows that the method given is the
    // one used.
    ASSERT_EQ(QvOpensslHash::create(EVP_sha256(), hash).getCode(), QvError::eNoError);
    EXPECT_EQ(digestOf(*hash, "abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(QvSha1Test, RefusedWithoutAStartedManager)
{
    cryptotest::ScopedLibraryMgr scoped(std::make_shared<brqcrypto::openssl::LibraryMgr>());
    std::shared_ptr<IHash> hash;
    EXPECT_EQ(QvSha1::create(hash).getCode(), QvError::ePreconditionFailed);
    EXPECT_EQ(hash, nullptr);
}

} // namespace
