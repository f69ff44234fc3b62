/*
 * Checks the table behind systemMessageText: each listed id yields exactly one CRLF-terminated
 * line, Win32-facility HRESULTs reuse the text of the plain error, and ids outside the table yield
 * an empty string.
 */
#include "platform/text/SystemMessages.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using platform::text::systemMessageText;

TEST(SystemMessagesTest, EveryMappedErrorHasOneLineEndingInCrLf)
{
    const std::uint32_t mapped[] = {
        0,    2,    3,    4,    5,    6,    8,    14,   19,   21,   29,   30,   32,
        33,   39,   54,   80,   87,   100,  110,  112,  120,  126,  127,  142,  148,
        152,  154,  170,  183,  206,  214,  231,  1060, 1072, 1073, 1117, 1127, 1722,
        1726, 1727, 1,    0x80004001u, 0x80004002u, 0x80004003u, 0x80004004u,
        0x8000FFFFu, 0x8002000Bu, 0x80070005u, 0x80070006u, 0x8007000Eu, 0x80070057u,
        0x800706BAu, 0x800706BEu, 0x800706BFu};
    for (std::uint32_t id : mapped) {
        const std::u16string text = systemMessageText(id);
        // Asserted rather than expected, so the case stops before substr, which would throw on a
        // string shorter than two units.
        ASSERT_GT(text.size(), 2u) << std::hex << id;
        EXPECT_EQ(text.substr(text.size() - 2), u"\r\n") << std::hex << id;
        // The first newline being the last unit rules out any earlier line break.
        EXPECT_EQ(text.find(u'\n'), text.size() - 1) << std::hex << id;
    }
}

TEST(SystemMessagesTest, Win32FacilityHResultsShareTheErrorText)
{
    EXPECT_EQ(systemMessageText(5), u"Access is denied.\r\n");
    EXPECT_EQ(systemMessageText(0x80070005u), systemMessageText(5));
    // 0x6BA is 1722, so the low 16 bits of a 0x8007 HRESULT pick the plain error.
    EXPECT_EQ(systemMessageText(0x800706BAu), systemMessageText(1722));
}

TEST(SystemMessagesTest, UnknownIdsHaveNoText)
{
    // Adding 0x10000 gives 0x80080001, which leaves the Win32 facility, so it must not fall back
    // to error 1's text.
    for (std::uint32_t id : {7u, 2001u, 2102u, 0x80004005u, 0x80070001u + 0x10000u, 0xFFFFFFFFu})
        EXPECT_TRUE(systemMessageText(id).empty()) << std::hex << id;
}

} // namespace
