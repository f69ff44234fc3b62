// Texts on their way to the terminal: no control character from a text ever
// reaches it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wizard/app/ui/terminal/TerminalScreen.h"

namespace terminal_screen_test {

TEST(TerminalScreenTest, TextsLoseMnemonicsAndControlCharacters)
{
    const struct {
        std::u16string text;
        std::string shown;
    } cases[] = {
        {u"&Advanced Mode", "Advanced Mode"},
        {u"proxy\x1B]0;owned\x07", "proxy?]0;owned?"},
        {u"a\r\nb\tc\x7F\x9B", "a??b?c??"},
        {u"caf\u00E9 \U0001F642", "caf\xC3\xA9 \xF0\x9F\x99\x82"},
        {std::u16string(u"x") + char16_t(0xD800) + u"y", "x?y"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(ui::terminal::printableText(text), shown);
}

TEST(TerminalScreenTest, LongLinesWrapAtABlankUnderTheirIndentation)
{
    const struct {
        std::string line;
        std::size_t columns;
        std::vector<std::string> lines;
    } cases[] = {
        {"short", 10, {"short"}},
        {"exactly ten", 11, {"exactly ten"}},
        {"  Enable the proxy auto-config", 16, {"  Enable the", "  proxy", "  auto-config"}},
        {"> [ ] Remember the choice", 14, {"> [ ] Remember", "  the choice"}},
        {"| > Name: [anna_]", 12, {"| > Name:", "|   [anna_]"}},
        {"abcdefghijkl", 5, {"abcde", "fghij", "kl"}},
        {"caf\xC3\xA9 caf\xC3\xA9", 4, {"caf\xC3\xA9", "caf\xC3\xA9"}},
        {"x", 0, {"x"}},
    };
    for (const auto& [line, columns, lines] : cases) {
        EXPECT_EQ(ui::terminal::wrappedLine(line, columns), lines) << line << " at " << columns;
    }
}

TEST(TerminalScreenTest, ASmallTerminalKeepsHeadAndFootAndShowsTheFocusedControl)
{
    ui::terminal::ScreenParts parts;
    parts.head = {"=== Caption ===", "Header", ""};
    for (int i = 0; i < 10; ++i) parts.body.push_back((i == 7 ? "> line " : "  line ") + std::to_string(i));
    parts.foot = {"", "[ Next > ] [ Cancel ]", "", "keys"};
    // Everything fits: nothing is left out.
    EXPECT_EQ(ui::terminal::fitToTerminal(parts, 80, 17).size(), 17u);
    // Nine rows: the head and the foot stay, two body lines show, the focused one among them.
    const std::vector<std::string> small = ui::terminal::fitToTerminal(parts, 80, 9);
    EXPECT_EQ(small, (std::vector<std::string>{"=== Caption ===", "Header", "", "  line 6", "> line 7", "",
                                               "[ Next > ] [ Cancel ]", "", "keys"}));
    // Without a focused control the body shows from its start.
    parts.body[7] = "  line 7";
    EXPECT_EQ(ui::terminal::fitToTerminal(parts, 80, 9)[3], "  line 0");
}

}  // namespace terminal_screen_test
