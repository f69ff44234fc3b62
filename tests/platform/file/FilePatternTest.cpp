/*
 * Checks matchesFilePattern against a table of pattern and name pairs. The table covers the "*"
 * and "?" wildcards, case folding for ASCII and UTF-8 text, the "*.*" and "name.*" forms that also
 * accept a name without a dot, and characters such as "[" and "\" that match only themselves.
 */
#include "platform/file/FilePattern.h"

#include <gtest/gtest.h>

namespace platform::file {
namespace {

TEST(FilePatternTest, MatchesWindowsWildcardsWithoutRegardToCase)
{
    // One row: the pattern, the name tested against it, and the answer expected from
    // matchesFilePattern.
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*", "anything.txt", true},
        {"*", ".", true},
        {"*", "..", true},
        {"*", ".hidden", true},
        {"*.txt", "Report.TXT", true},
        {"*.TXT", "report.txt", true},
        {"*.txt", "report.txt.bak", false},
        {"REPORT_??.log", "report_01.log", true},
        {"report_??.log", "report_1.log", false},
        {"app_*.dmp", "App_07.DMP", true},
        {"*.*", "no-extension", true},
        {"*.*", "..", true},
        {"report.*", "report", true},
        {"report.*", "report.txt", true},
        {"report.*", "reports", false},
        {"a[1].txt", "A[1].TXT", true},    // "[" is an ordinary character
        {"a[1].txt", "a1.txt", false},
        {"back\\slash", "BACK\\SLASH", true},  // "\" is an ordinary character
        {"?", "\xC3\xA4", true},               // one character, two UTF-8 bytes
        {"\xC3\x84rger.txt", "\xC3\xA4rger.TXT", true},  // non-ASCII letters fold too
        {"exact.txt", "exact.txt", true},
        {"exact.txt", "exact.txt2", false},
    };
    for (const Case& c : cases) {
        // EXPECT_EQ does not stop the loop, so every row is checked even after one fails, and the
        // streamed pattern and name identify the failing row.
        EXPECT_EQ(matchesFilePattern(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
    }
}

}  // namespace
}  // namespace platform::file
