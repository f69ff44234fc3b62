/*
 * Tests the ways of making a symmetric key: empty; from the next n bytes of a reader; from all
 * bytes a reader has left; copied from a memory store. A reader that is too short yields no key
 * and consumes nothing. bytesOf casts the IKey back to QvSymmetricKey to read its raw bytes as
 * hex.
 */
#include "runtime/Shared/NewCrypto/QvSymmetricKey.h"

#include <gtest/gtest.h>

#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "tests/runtime/Shared/NewCrypto/CryptoTestSupport.h"

namespace {

std::string bytesOf(const std::shared_ptr<IKey>& key)
{
    const auto& symmetric = dynamic_cast<const QvSymmetricKey&>(*key);
    return cryptotest::hexOf(symmetric.getBytes(), symmetric.sizeBytes());
}

TEST(QvSymmetricKeyTest, FourWaysToMakeOne)
{
    std::shared_ptr<IKey> key;
    ASSERT_EQ(QvSymmetricKey::create(key).getCode(), QvError::eNoError);
    EXPECT_EQ(key->type(), IKey::eSymmetric);
    EXPECT_EQ(key->sizeBytes(), 0u);

    QvMemBlock bytes = cryptotest::blockOfHex("00112233445566");
    QvMemReader reader(bytes);
    // Takes exactly 3 of the 7 bytes and moves the reader to 3. The create without a count then
    // takes the remaining 4 and empties the reader.
    ASSERT_EQ(QvSymmetricKey::create(reader, 3, key).getCode(), QvError::eNoError);
    EXPECT_EQ(bytesOf(key), "001122");
    EXPECT_EQ(reader.getPosition(), 3u);
    ASSERT_EQ(QvSymmetricKey::create(reader, key).getCode(), QvError::eNoError);
    EXPECT_EQ(bytesOf(key), "33445566");
    EXPECT_EQ(reader.getAvailable(), 0u);

    QvMemStore store;
    ASSERT_EQ(store.setData("\x01\x02", 2).getCode(), QvError::eNoError);
    ASSERT_EQ(QvSymmetricKey::create(store, key).getCode(), QvError::eNoError);
    EXPECT_EQ(bytesOf(key), "0102");
}

TEST(QvSymmetricKeyTest, AReaderWithTooFewBytesMakesNoKey)
{
    QvMemBlock bytes = cryptotest::blockOfHex("0011");
    QvMemReader reader(bytes);
    std::shared_ptr<IKey> key;
    // Asking for 3 bytes when only 2 remain gives eEnd, leaves the key null and leaves the reader
    // position unchanged.
    EXPECT_EQ(QvSymmetricKey::create(reader, 3, key).getCode(), QvError::eEnd);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(reader.getPosition(), 0u);
}

} // namespace
