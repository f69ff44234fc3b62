/*
 * Tests the binary form of a key record: a serialized record parses back to the same bytes,
 * damaged or unsafe bytes are refused, and values and subkeys each keep their own change counter.
 * sampleRecord builds one fixed record with two values and one subkey. resealChecksum lets a test
 * alter the content and still pass the trailing checksum, so parse has to reject the bytes for the
 * alteration itself.
 */
#include "platform/registry/KeyRecord.h"

#include "platform/registry/RegistryConstants.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace platform::registry;

KeyRecord sampleRecord()
{
    KeyRecord record;
    const std::uint8_t data[] = {1, 2, 3};
    record.setValue(u"First", kRegBinary, data, sizeof data);
    // The second value has the largest 32-bit type and no data, so the round trip must keep an
    // unknown type and an empty payload.
    record.setValue(u"Second", 0xFFFFFFFFu, nullptr, 0);
    record.addSubKey(u"Child");
    return record;
}

// Expects at least four bytes. Stores the CRC-32 of everything but the last four bytes, low byte
// first: a CRC of 0x11223344 is written as 44 33 22 11.
void resealChecksum(std::vector<std::uint8_t>& bytes)
{
    const auto crc = static_cast<std::uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size() - 4)));
    for (int i = 0; i < 4; ++i) {
        bytes[bytes.size() - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
}

TEST(KeyRecordTest, ParseGivesBackWhatSerializeWrote)
{
    const KeyRecord original = sampleRecord();
    const std::vector<std::uint8_t> bytes = original.serialize();
    KeyRecord parsed;
    ASSERT_EQ(KeyRecord::parse(bytes.data(), bytes.size(), parsed), 0u);
    EXPECT_EQ(parsed.serialize(), bytes);
    // Two setValue calls and one addSubKey give stamps of 2 and 1, and these survive the round
    // trip.
    EXPECT_EQ(parsed.valueStamp(), 2u);
    EXPECT_EQ(parsed.subKeyStamp(), 1u);
    ASSERT_EQ(parsed.values().size(), 2u);
    EXPECT_EQ(parsed.values()[1].type, 0xFFFFFFFFu);
    // The lookup ignores case: "CHILD" finds the subkey created as "Child".
    ASSERT_NE(parsed.findSubKey(u"CHILD"), nullptr);
    EXPECT_EQ(parsed.findSubKey(u"CHILD")->folder, "Child~1");
}

TEST(KeyRecordTest, DamagedBytesAreRefusedAndLeaveTheRecordAlone)
{
    const std::vector<std::uint8_t> good = sampleRecord().serialize();
    std::vector<std::vector<std::uint8_t>> damaged;
    damaged.emplace_back();                                        // empty
    damaged.emplace_back(good.begin(), good.begin() + 12);         // cut short
    damaged.emplace_back(good.begin(), good.end() - 1);            // last byte lost
    damaged.push_back(good);
    // Flipped without resealing, so the checksum no longer matches.
    damaged.back()[40] ^= 0x01;                                    // flipped bit
    damaged.push_back(good);
    // The checksum is recomputed after the insertion, so the refusal must come from the extra byte
    // after the last field.
    damaged.back().insert(damaged.back().end() - 4, 0x00);         // trailing byte, resealed
    resealChecksum(damaged.back());
    damaged.push_back(good);
    // Byte 8 follows the eight magic bytes that the memcpy below overwrites.
    damaged.back()[8] = 2;                                         // unknown version, resealed
    resealChecksum(damaged.back());
    damaged.push_back(good);
    std::memcpy(damaged.back().data(), "QVREGKEX", 8);             // wrong magic

    for (std::size_t i = 0; i < damaged.size(); ++i) {
        // The record starts full rather than empty, so a failed parse that touched it would change
        // its serialized bytes.
        KeyRecord record = sampleRecord();
        EXPECT_EQ(KeyRecord::parse(damaged[i].data(), damaged[i].size(), record), kErrorBadDatabase) << i;
        EXPECT_EQ(record.serialize(), good) << i;
    }
}

TEST(KeyRecordTest, AFolderNameThatCouldLeaveTheKeyIsRefused)
{
    // Each replacement either climbs out, holds a separator, lacks the "~" and id, or has a byte
    // after the tilde that is not a hex digit.
    for (const char* folder : {"..", "a/b", "Child", "~1/..", "~\x01"}) {
        std::vector<std::uint8_t> bytes = sampleRecord().serialize();
        // end - 1 leaves out the literal's terminator.
        const auto at = std::search(bytes.begin(), bytes.end(), std::begin("Child~1"), std::end("Child~1") - 1);
        ASSERT_NE(at, bytes.end());
        const std::size_t offset = static_cast<std::size_t>(at - bytes.begin());
        const std::size_t length = std::strlen(folder);
        // 7 is the length of "Child~1".
        bytes.erase(bytes.begin() + offset, bytes.begin() + offset + 7);
        bytes.insert(bytes.begin() + offset, folder, folder + length);
        // Only the byte four places before the folder text is rewritten. This works because every
        // replacement, like the original 7, is shorter than 256.
        bytes[offset - 4] = static_cast<std::uint8_t>(length);
        resealChecksum(bytes);
        KeyRecord record;
        EXPECT_EQ(KeyRecord::parse(bytes.data(), bytes.size(), record), kErrorBadDatabase) << folder;
    }
}

TEST(KeyRecordTest, StampsCountValueAndSubKeyChangesApart)
{
    KeyRecord record;
    const std::uint8_t data[] = {1};
    record.setValue(u"V", kRegBinary, data, 1);
    // "v" names the same value as "V", so it replaces it, yet it still counts as a change: the
    // stamp becomes 2.
    record.setValue(u"v", kRegBinary, data, 1);
    // Failed removals leave both stamps as they were.
    EXPECT_FALSE(record.removeValue(u"Missing"));
    record.addSubKey(u"K");
    EXPECT_FALSE(record.removeSubKey(u"Missing"));
    EXPECT_EQ(record.valueStamp(), 2u);
    EXPECT_EQ(record.subKeyStamp(), 1u);
    // Removal also ignores case, and it moves the subkey stamp to 2.
    EXPECT_TRUE(record.removeSubKey(u"k"));
    EXPECT_EQ(record.subKeyStamp(), 2u);
    EXPECT_EQ(record.addSubKey(u"K").folder, "K~2");  // ids are never reused
}

}  // namespace
