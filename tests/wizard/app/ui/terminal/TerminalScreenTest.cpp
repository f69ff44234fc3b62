// Texts on their way to the terminal: no control character from a text ever
// reaches it.
#include <gtest/gtest.h>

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

}  // namespace terminal_screen_test
