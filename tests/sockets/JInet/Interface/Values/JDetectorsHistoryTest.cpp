/*
 * Checks JDetectorsHistory, which holds two 32-bit words of detection-source bits, through its
 * readable text, its letter code and its word-by-word OR. Each text case builds a history from
 * both words and compares both renderings.
 */
#include "sockets/JInet/Interface/JDetectorsHistory.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/WideText.h"

namespace {

using sockets::jinet::JDetectorsHistory;

// One history's two words with the toString and toCode results expected for them.
struct TextCase
{
    uint32 first;
    uint32 second;
    std::u16string text;
    std::u16string code;
};

TEST(JDetectorsHistoryTest, TextAndCodeShowTheSourcesInBitOrder)
{
    // toString reads only the first word and joins the names of its bits from 0x1 upward with ';'.
    // It gives "None" only when that word is zero. toCode gives the first word's letters, or "_"
    // when that word is zero. If the second word is nonzero, it adds ';' and that word's letters
    // in lower case. So {0x10, 0x20} gives "Pi" then ";pn", and {0x45, 0} gives bits 0, 2 and 6,
    // which is "IRW".
    const TextCase cases[] = {
        {0x45, 0, u"IE;Registry;WPAD", u"IRW"},
        {0, 8, u"None", u"_;d"},
        {0x31, 0, u"IE;IE Script;Netscape Script", u"IPiPn"},
        {0, 0x400, u"None", u"_;f"},
        {0x10, 0x20, u"IE Script", u"Pi;pn"},
        {0, 0, u"None", u"_"},
        {0x3FFF, 0x3FFF,
         u"IE;Netscape;Registry;Dynamic;IE Script;Netscape Script;WPAD;Transparent;User;"
         u"WinCE Connection Manager;Firefox;Firefox Script;Safari;Safari Script",
         u"INRDPiPnWTUCFPfSPs;inrdpipnwtucfpfsps"},
        // Bits above the last source have neither name nor letter.
        {0x4000 | 0x1, 0x80000000, u"IE", u"I;"},
        {0xFFFFC000, 0, u"", u""},
    };
    for (const TextCase& c : cases) {
        const JDetectorsHistory history(c.first, c.second);
        EXPECT_EQ(qvtest::wide(history.toString()), c.text) << std::hex << c.first << " " << c.second;
        EXPECT_EQ(qvtest::wide(history.toCode()), c.code) << std::hex << c.first << " " << c.second;
    }
}

TEST(JDetectorsHistoryTest, WordsCombineWordByWord)
{
    // getAll ORs the two words together: 1 | 4 = 5.
    EXPECT_EQ(JDetectorsHistory(1, 4).getAll(), 5u);

    JDetectorsHistory history(1, 0);
    history |= JDetectorsHistory(2, 8);
    EXPECT_EQ(history, JDetectorsHistory(3, 8));

    // ORing a history with itself changes nothing.
    history |= history;
    EXPECT_EQ(history, JDetectorsHistory(3, 8));

    const JDetectorsHistory combined = JDetectorsHistory(0x10, 0) | JDetectorsHistory(0, 0x20);
    EXPECT_EQ(combined.getFirst(), 0x10u);
    EXPECT_EQ(combined.getSecond(), 0x20u);

    // The default history has both words zero.
    EXPECT_EQ(JDetectorsHistory(), JDetectorsHistory(0, 0));
}

} // namespace
