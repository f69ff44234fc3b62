/*
 * Checks that uuidCreate gives distinct random version-4 GUIDs with the RFC 4122 variant. It also
 * checks that guidToString prints the data1, data2, data3 and data4 fields as 36 lower-case hex
 * characters in 8-4-4-4-12 groups.
 */
#include "platform/guid/Guid.h"

#include <gtest/gtest.h>

#include <set>

namespace platform::guid {
namespace {

TEST(GuidTest, GuidsAreDistinctRandomVersionFour)
{
    std::set<std::u16string> seen;
    for (int index = 0; index < 1000; ++index) {
        Guid guid;
        ASSERT_EQ(uuidCreate(guid), kRpcSOk);
        // The high nibble of data3 is 4, and the top two bits of data4[0] are 10, so text[19] must
        // be 8, 9, a or b.
        EXPECT_EQ(guid.data3 & 0xF000, 0x4000);
        EXPECT_EQ(guid.data4[0] & 0xC0, 0x80);
        const std::u16string text = guidToString(guid);
        ASSERT_EQ(text.size(), 36u);
        EXPECT_EQ(text[14], u'4');
        EXPECT_NE(std::u16string(u"89ab").find(text[19]), std::u16string::npos) << static_cast<int>(text[19]);
        EXPECT_TRUE(seen.insert(text).second);
    }
}

TEST(GuidTest, TextFormIsLowerCaseGroupsOfTheWindowsFields)
{
    Guid guid;
    guid.data1 = 0x0123ABCD;
    guid.data2 = 0x00EF;
    guid.data3 = 0x4A5B;
    guid.data4 = {0x8C, 0x0D, 0x00, 0x11, 0x22, 0xAA, 0xBB, 0xFF};
    // data4 supplies two bytes to the fourth group and six to the last.
    EXPECT_EQ(guidToString(guid), u"0123abcd-00ef-4a5b-8c0d-001122aabbff");
    EXPECT_EQ(guidToString(Guid{}), u"00000000-0000-0000-0000-000000000000");
}

}  // namespace
}  // namespace platform::guid
