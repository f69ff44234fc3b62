/*
 * Checks that a POSIX locale name is reduced to its language and given that language's English
 * name. It also checks that the user's locale is read from LC_ALL, then LC_MESSAGES, then LANG.
 * Both functions return an error code and write the name through a reference.
 */
#include "platform/system/LocaleLanguage.h"

#include <gtest/gtest.h>

#include "tests/support/ScopedEnvironmentVariable.h"

namespace platform::system {
namespace {

TEST(LocaleLanguageTest, LanguageCodesGiveEnglishNames)
{
    struct Case
    {
        const char* locale;
        std::uint32_t error;
        const char* name;
    };
    // Empty, C and POSIX locales count as English. The territory, the codeset after the dot and
    // the modifier after @ do not change the language. An unknown code, or a language name given
    // as a locale, returns 87.
    const Case cases[] = {
        {"", 0, "English"},          {"C", 0, "English"},
        {"POSIX", 0, "English"},     {"C.UTF-8", 0, "English"},
        {"en_US.UTF-8", 0, "English"}, {"de_DE", 0, "German"},
        {"fr_CA.ISO-8859-1", 0, "French"}, {"sr_RS@latin", 0, "Serbian"},
        {"nb_NO.UTF-8", 0, "Norwegian"}, {"ja", 0, "Japanese"},
        {"xx_YY", 87, ""},           {"English", 87, ""},
    };
    for (const Case& test : cases) {
        // Starting from "stale" shows the name is always overwritten, and emptied on failure.
        std::string name = "stale";
        EXPECT_EQ(englishLanguageNameOf(test.locale, name), test.error) << test.locale;
        EXPECT_EQ(name, test.name) << test.locale;
    }
}

TEST(LocaleLanguageTest, UserLocaleIsTheFirstSetVariable)
{
    // With LC_ALL unset and LC_MESSAGES empty, LANG decides, so an empty value is passed over like
    // an unset one.
    qvtest::ScopedEnvironmentVariable all("LC_ALL", std::nullopt);
    qvtest::ScopedEnvironmentVariable messages("LC_MESSAGES", "");
    qvtest::ScopedEnvironmentVariable lang("LANG", "it_IT.UTF-8");
    std::string name;
    EXPECT_EQ(englishLanguageName(name), 0u);
    EXPECT_EQ(name, "Italian");

    // Once LC_MESSAGES has a value it outranks LANG, and LC_ALL set to C then outranks both.
    qvtest::ScopedEnvironmentVariable messagesSet("LC_MESSAGES", "sv_SE");
    EXPECT_EQ(englishLanguageName(name), 0u);
    EXPECT_EQ(name, "Swedish");

    qvtest::ScopedEnvironmentVariable allSet("LC_ALL", "C");
    EXPECT_EQ(englishLanguageName(name), 0u);
    EXPECT_EQ(name, "English");
}

} // namespace
} // namespace platform::system
