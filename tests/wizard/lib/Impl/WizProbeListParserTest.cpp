/*
 * Checks parseProbeServerList, which turns lines of text into probe targets. Each line yields a
 * dotted IPv4 address and its comment, and lines that are comments, host names, malformed or
 * reserved addresses yield nothing. A result with no targets is eNotFound, and text over the count
 * or length bounds is refused with eTooMany or eTooLong.
 */
#include "wizard/lib/Impl/WizProbeListParser.h"

#include <gtest/gtest.h>

#include "tests/support/WideText.h"

namespace wizimpltest {
namespace wiz_probe_list_parser_test {

struct ParserCase
{
    const char* name;
    const char* text;
    std::vector<std::pair<std::string, std::string>> targets; // address, comment
};

TEST(WizProbeListParserTest, EachLineGivesADottedTargetWithItsCommentOrNothing)
{
    const std::vector<ParserCase> cases{
        {"an address with a comment", "127.0.0.5   ; lab printer\n", {{"127.0.0.5", "lab printer"}}},
        {"a line that begins a comment", "#127.0.0.6\n", {}},
        {"a host name", "printer.test ; named\n", {}},
        {"the all-zero and broadcast addresses", "0.0.0.0\n255.255.255.255\n", {}},
        {"trailing blanks, tabs and CR", "127.0.0.7 \t\r\n127.0.0.8\t; c \t\r", {{"127.0.0.7", ""}, {"127.0.0.8", "c"}}},
        {"comment leads dropped", "10.0.0.1;;# #  x ; y\n10.0.0.2#\n", {{"10.0.0.1", "x ; y"}, {"10.0.0.2", ""}}},
        {"a last line without line end", "10.0.0.3", {{"10.0.0.3", ""}}},
        {"not an address", "1.2.3.4.5\n999.1.1.1\n", {}},
    };
    for (const ParserCase& test : cases) {
        SCOPED_TRACE(test.name);
        // A stale entry in advance shows that the parser replaces the vector's content rather than
        // appending to it.
        std::vector<WizProbeTarget> targets{{QvString(u"stale"), QvString(), QvString()}};
        const QvResult result = parseProbeServerList(QvString(test.text), targets);
        std::vector<std::pair<std::string, std::string>> got;
        for (const WizProbeTarget& target : targets) {
            // The parser never fills the name.
            EXPECT_EQ(0u, target.name.getLength());
            got.emplace_back(qvtest::utf8(target.address), qvtest::utf8(target.comment));
        }
        EXPECT_EQ(test.targets, got);
        if (test.targets.empty()) {
            EXPECT_EQ(QvError::eNotFound, result.getCode());
            EXPECT_NE(std::string::npos, qvtest::utf8(QvString(result.getMessage())).find("No probe servers found"));
        } else {
            EXPECT_EQ(QvError::eNoError, result.getCode());
        }
    }
}

TEST(WizProbeListParserTest, ATextPastTheBoundsIsRefusedWhole)
{
    std::vector<WizProbeTarget> targets;
    std::string many;
    // Counting up to kMaxProbeTargets inclusive gives one line too many. The last octet runs 1 to
    // 255, and index 255 wraps from 256 to 1, so each line stays a valid address.
    for (std::size_t index = 0; index <= kMaxProbeTargets; ++index)
        many += "10." + std::to_string(index / 65536 % 256) + "." + std::to_string(index / 256 % 256) + "." +
                std::to_string(index % 256 + 1 > 255 ? 1 : index % 256 + 1) + "\n";
    EXPECT_EQ(QvError::eTooMany, parseProbeServerList(QvString(many.c_str()), targets).getCode());
    // A refused text leaves no partial targets.
    EXPECT_TRUE(targets.empty());
    // A single blank too many triggers the length bound, whatever the text holds.
    const std::string tooLong(kMaxProbeListLength + 1, ' ');
    EXPECT_EQ(QvError::eTooLong, parseProbeServerList(QvString(tooLong.c_str()), targets).getCode());
}

} // namespace wiz_probe_list_parser_test
} // namespace wizimpltest
