/*
 * Tests the random generator. Byte draws append to a memory writer at its cursor, the fixed-width
 * getters fill their values, and the big-integer getter keeps to the asked size. Every draw is
 * refused while the seed-status check reports too little entropy, and also once the crypto library
 * manager has been shut down. makeRng flags a failed create but still returns the pointer, which
 * is then null. UnseededGenerator replaces the process-wide seed-status check for its lifetime and
 * puts the previous one back when destroyed.
 */
#include "runtime/Shared/NewCrypto/QvRng.h"

#include <gtest/gtest.h>

#include <set>

#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/NewCrypto/QvBigInt.h"
#include "tests/runtime/Shared/NewCrypto/CryptoTestSupport.h"
#include "tests/support/QvTestLog.h"
#include "tests/support/WideText.h"

namespace {

std::shared_ptr<QvRng> makeRng()
{
    std::shared_ptr<QvRng> rng;
    const QvResult result = QvRng::create(rng);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_EQ(result.getCode(), QvError::eNoError) << qvtest::message(result);
    return rng;
}

// Reports too little entropy while it lives.
class UnseededGenerator
{
public:
    // setSeedStatusCheck returns the check it replaces; that check is kept so the destructor can
    // reinstall it. The lambda returning 0 is the "not enough seeding" answer.
    UnseededGenerator() : _previous(QvRng::setSeedStatusCheck([] { return 0; })) {}
    ~UnseededGenerator() { QvRng::setSeedStatusCheck(_previous); }
    // Not copyable, so the saved check is restored exactly once.
    UnseededGenerator(const UnseededGenerator&) = delete;
    UnseededGenerator& operator=(const UnseededGenerator&) = delete;

private:
    QvRng::SeedStatusCheck _previous;
};

TEST(QvRngTest, GetBytesAppendsAtTheCursorAndAdvancesByTheCount)
{
    const auto rng = makeRng();
    QvMemStore store;
    QvMemWriter writer(store);
    // Four bytes are written first, putting the cursor at 4, so the draw must land after them and
    // leave them intact: 4 + 16 = 20 for both position and size.
    ASSERT_EQ(writer.writeUInt32(0xA1B2C3D4), QvError::eNoError);

    ASSERT_EQ(rng->getBytes(16, writer).getCode(), QvError::eNoError);
    EXPECT_EQ(writer.getPosition(), 20u);
    EXPECT_EQ(store.getSize(), 20u);
    EXPECT_EQ(cryptotest::hexOf(store.getData(), 4), "a1b2c3d4");

    // Two draws of 16 bytes differ (a chance of 2^-128 to fail).
    ASSERT_EQ(rng->getBytes(16, writer).getCode(), QvError::eNoError);
    EXPECT_NE(cryptotest::hexOf(store.getData() + 4, 16), cryptotest::hexOf(store.getData() + 20, 16));
}

TEST(QvRngTest, GetBytesRefusesZeroAndTooManyBytesWritingNothing)
{
    const auto rng = makeRng();
    QvMemStore store;
    QvMemWriter writer(store);
    QvTestLog log;

    const QvResult zero = rng->getBytes(0, writer);
    EXPECT_EQ(zero.getCode(), QvError::eBadParameter);

    // 268435456 is 2^28, one past the maximum of 268435455 named in the message.
    const QvResult tooMany = rng->getBytes(268435456u, writer);
    EXPECT_EQ(tooMany.getCode(), QvError::eBadParameter);
    EXPECT_EQ(qvtest::message(tooMany),
              "Too many random bytes requested. Max allowed <268435455>.  Actual <268435456>. ");

    EXPECT_EQ(writer.getPosition(), 0u);
    EXPECT_EQ(store.getSize(), 0u);
    // Each refusal logs one level-3 record. The zero request's text is only counted, not compared.
    int errorRecords = 0;
    for (const auto& record : log.records()) {
        if (record.level == 3) ++errorRecords;
    }
    EXPECT_EQ(errorRecords, 2);
    EXPECT_EQ(log.count(u"Too many random bytes requested. Max allowed <268435455>.  Actual <268435456>. "), 1u);
}

TEST(QvRngTest, FixedSizeGettersFillTheirValue)
{
    const auto rng = makeRng();
    std::set<uint64> values;
    // Four 64-bit draws go into a set; a repeat would leave fewer than four entries, which has
    // negligible chance.
    for (int i = 0; i < 4; ++i) {
        uint64 value = 0;
        ASSERT_EQ(rng->getUInt64(value).getCode(), QvError::eNoError);
        values.insert(value);
    }
    EXPECT_EQ(values.size(), 4u);
    uint32 value32 = 0;
    uint16 value16 = 0;
    uint8 value8 = 0;
    EXPECT_EQ(rng->getUInt32(value32).getCode(), QvError::eNoError);
    EXPECT_EQ(rng->getUInt16(value16).getCode(), QvError::eNoError);
    EXPECT_EQ(rng->getUInt8(value8).getCode(), QvError::eNoError);
}

TEST(QvRngTest, AnUnseededGeneratorWarnsAndRefuses)
{
    const auto rng = makeRng();
    // Installed after the generator was created, so the refusals show that the check is consulted
    // at draw time, not only at create time.
    UnseededGenerator unseeded;
    // The log is attached after the swap, so it holds only records from the draws below.
    QvTestLog log;
    QvMemStore store;
    QvMemWriter writer(store);

    EXPECT_EQ(rng->getBytes(16, writer).getCode(), QvError::eNotReady);
    EXPECT_EQ(store.getSize(), 0u);
    uint64 value64 = 0;
    uint32 value32 = 0;
    uint16 value16 = 0;
    uint8 value8 = 0;
    EXPECT_EQ(rng->getUInt64(value64).getCode(), QvError::eNotReady);
    EXPECT_EQ(rng->getUInt32(value32).getCode(), QvError::eNotReady);
    EXPECT_EQ(rng->getUInt16(value16).getCode(), QvError::eNotReady);
    EXPECT_EQ(rng->getUInt8(value8).getCode(), QvError::eNotReady);

    // Only the first record is checked: the level-2 warning about insufficient seeding.
    ASSERT_FALSE(log.records().empty());
    const auto& warning = log.records().front();
    EXPECT_EQ(warning.level, 2);
    EXPECT_EQ(warning.component, u"BRQCrypto");
    EXPECT_EQ(warning.message, u"OpenSSL PRNG has not been seeded with enough data");
}

TEST(QvRngTest, RandomBigIntHasAtMostTheAskedBytes)
{
    const auto rng = makeRng();
    std::shared_ptr<QvBigInt> number;
    // 32 bytes is 256 random bits; leading zero bytes make the number shorter, hence at most 32.
    ASSERT_EQ(rng->getRandomBigInt(32, number).getCode(), QvError::eNoError);
    ASSERT_NE(number, nullptr);
    EXPECT_LE(number->getNumBytes(), 32);
    EXPECT_GT(number->getNumBytes(), 0);  // 2^-256 to be zero

    std::shared_ptr<QvBigInt> none;
    EXPECT_EQ(rng->getRandomBigInt(0, none).getCode(), QvError::eBadParameter);
    // Zero and negative byte counts are both refused, and the out pointer stays null.
    EXPECT_EQ(rng->getRandomBigInt(-1, none).getCode(), QvError::eBadParameter);
    EXPECT_EQ(none, nullptr);
}

TEST(QvRngTest, WithoutAStartedManagerNothingIsHandedOut)
{
    {
        // A manager that was made but never started: create reports a failed precondition and
        // hands out nothing.
        cryptotest::ScopedLibraryMgr scoped(std::make_shared<brqcrypto::openssl::LibraryMgr>());
        std::shared_ptr<QvRng> rng;
        EXPECT_EQ(QvRng::create(rng).getCode(), QvError::ePreconditionFailed);
        EXPECT_EQ(rng, nullptr);
    }

    const auto manager = cryptotest::startedManager();
    std::shared_ptr<QvRng> rng;
    {
        // The started manager is installed only around create. Draws made after it is shut down
        // still fail, so the generator follows that manager's state rather than the one current at
        // draw time.
        cryptotest::ScopedLibraryMgr scoped(manager);
        ASSERT_EQ(QvRng::create(rng).getCode(), QvError::eNoError);
    }
    manager->_shutdownAndCleanup();
    QvMemStore store;
    QvMemWriter writer(store);
    uint32 value = 0;
    EXPECT_EQ(rng->getBytes(16, writer).getCode(), QvError::ePreconditionFailed);
    EXPECT_EQ(rng->getUInt32(value).getCode(), QvError::ePreconditionFailed);
}

} // namespace
