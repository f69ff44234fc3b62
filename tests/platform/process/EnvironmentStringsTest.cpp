/*
 * Checks the conversions between the native environment and UTF-16 text. One reads the current
 * environment as name=value strings. The other turns a block of zero-terminated entries, closed by
 * one more zero (a lone zero when the block is empty), back into native entries with a
 * Windows-style error code.
 */
#include "platform/process/EnvironmentStrings.h"

#include "platform/process/ProcessErrors.h"
#include "tests/support/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace platform::process {
namespace {

TEST(EnvironmentStringsTest, CurrentEnvironmentHoldsEachEntryAsNameEqualsValue)
{
    qvtest::ScopedEnvironmentVariable plain("QV_ENV_PLAIN", " value = with blanks ");
    qvtest::ScopedEnvironmentVariable odd("QV_ENV_ODD", "caf\xc3\xa9 \xff");
    const std::vector<std::u16string> texts = currentEnvironmentStrings();
    auto holds = [&](const std::u16string& text) { return std::find(texts.begin(), texts.end(), text) != texts.end(); };
    EXPECT_TRUE(holds(u"QV_ENV_PLAIN= value = with blanks "));
    // The invalid byte 0xFF comes through as U+DCFF; the block case with U+DCFE shows such a code
    // unit turning back into its single raw byte.
    EXPECT_TRUE(holds(u"QV_ENV_ODD=caf\u00e9 \xDCFF"));  // the stray byte survives the way back
}

TEST(EnvironmentStringsTest, BlockBecomesNativeEntries)
{
    struct Case {
        const char* what;
        std::u16string block;
        std::uint32_t expected;
        std::vector<std::string> entries;
    };
    using namespace std::string_literals;
    // Reading stops at the first empty entry, so text after the closing zero is ignored. A block
    // without that closing zero, even an empty one, is rejected, and a lone high surrogate fails
    // translation.
    const Case cases[] = {
        {"two entries", u"A=1\0B= two \0\0"s, kErrorSuccess, {"A=1", "B= two "}},
        {"empty environment", u"\0"s, kErrorSuccess, {}},
        {"empty environment, doubled zero", u"\0\0"s, kErrorSuccess, {}},
        {"text beyond the closing zero is not read", u"A=1\0\0B=2\0"s, kErrorSuccess, {"A=1"}},
        {"non-ASCII and an escaped byte", u"V=\u20ac\xDCFE\0\0"s, kErrorSuccess, {"V=\xe2\x82\xac\xfe"}},
        {"no closing zero", u"A=1\0"s, kErrorInvalidParameter, {}},
        {"nothing at all", u""s, kErrorInvalidParameter, {}},
        {"unpaired surrogate", u"A=\xD800\0\0"s, kErrorNoUnicodeTranslation, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::vector<std::string> entries;
        EXPECT_EQ(nativeEnvironmentFromBlock(test.block, entries), test.expected);
        if (test.expected == kErrorSuccess) {
            EXPECT_EQ(entries, test.entries);
        }
    }
}

}  // namespace
}  // namespace platform::process
