/*
 * Tests the command line parser. The program name, quoted or not, is cut off, and the rest is read
 * as query pairs separated by '&', with values kept exactly as written. pairsOf parses a line and
 * reads back only the listed names, so each expected map also proves that the other names are
 * absent. Later tests cover joining an argument vector into one line, the length bound, and the
 * plugin application's accessors over the parsed pairs.
 */
#include "wizard/app/CommAgent/CommandLine.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"
#include "tests/support/WideText.h"
#include "wizard/app/CommAgent/CPluginApplication.h"

namespace command_line_test {
namespace {

using Pairs = std::map<std::string, std::string>;

// The names of the pairs a command line gives, read back one by one.
Pairs pairsOf(const QvString& commandLine, const std::vector<std::string>& names)
{
    QvQueryString parsed;
    EXPECT_TRUE(CommandLine::parse(commandLine, parsed).succeeded());
    Pairs found;
    for (const std::string& name : names) {
        QvString value;
        // Only names whose lookup succeeds enter the map; a missing name is simply absent.
        if (parsed.getValue(QvString(name.c_str()), value).succeeded()) found[name] = qvtest::utf8(value);
    }
    return found;
}

TEST(CommandLineTest, CutsTheQueryAfterTheProgramNameAndReadsItsPairsAsTheyAre)
{
    struct Case
    {
        const QvChar* commandLine;
        Pairs expected;
    };
    // Both spellings of LogLevel are read, so a case-insensitive match would put an extra key in
    // the map. "w.exe" is read to prove the program name never becomes a key.
    const std::vector<std::string> names = {"LogLevel", "loglevel", "Debug", "a", "b", "c", "w.exe"};
    // Any mix of whitespace after the program name is skipped, and a later duplicate replaces the
    // earlier one. Nothing is percent- or plus-decoded, and only the first '=' splits a pair.
    // Quotes around the query are stripped, whether doubled or with blanks inside. A line holding
    // only a program name, only blanks and quotes, or nothing at all gives no pairs.
    const std::vector<Case> cases = {
        {u"\"C:\\Program Files\\w.exe\" \"LogLevel=FULL&Debug=on\"", {{"LogLevel", "FULL"}, {"Debug", "on"}}},
        {u"w.exe  \t\r\n a=1", {{"a", "1"}}},
        {u"w.exe a=1&b&c=3", {{"a", "1"}, {"c", "3"}}},
        {u"w.exe a=1&a=2", {{"a", "2"}}},
        {u"w.exe loglevel=full", {{"loglevel", "full"}}},
        {u"w.exe a=%41+x&b=c=d", {{"a", "%41+x"}, {"b", "c=d"}}},
        {u"w.exe \"\"a=1\"\"", {{"a", "1"}}},
        {u"w.exe \" LogLevel=full\"", {{"LogLevel", "full"}}},
        {u"w.exe \" \t\"\" a=1&b=2\"", {{"a", "1"}, {"b", "2"}}},
        {u" \" ", {}},
        {u"w.exe", {}},
        {u"\"C:\\My Programs\\w.exe\"", {}},
        {u"", {}},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(qvtest::utf8(entry.commandLine));
        EXPECT_EQ(pairsOf(entry.commandLine, names), entry.expected);
    }
}

TEST(CommandLineTest, APairWithoutEqualsSignIsSkippedWithADebugLine)
{
    qvtest::LogCapture capture;
    EXPECT_EQ(pairsOf(u"w.exe a=1&b&c=3", {"a", "b", "c"}), (Pairs{{"a", "1"}, {"c", "3"}}));
    // The skipped pair is logged exactly once, naming the pair.
    EXPECT_EQ(capture.count(0, u"QvQueryString::update() - Search for = in query key-value pair failed (b)"), 1u);
}

TEST(CommandLineTest, ArgumentsJoinIntoOneTextThatCutsBackIntoTheirPairs)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::string joined;
    };
    // Several arguments after the program are joined with '&', and a program path containing a
    // blank is quoted. An empty vector gives empty text.
    const std::vector<Case> cases = {
        {{"/usr/bin/morvane-wizard"}, "/usr/bin/morvane-wizard"},
        {{"/usr/bin/morvane-wizard", "LogLevel=full&Index=3"}, "/usr/bin/morvane-wizard LogLevel=full&Index=3"},
        {{"/usr/bin/morvane-wizard", "LogLevel=full", "Index=3"}, "/usr/bin/morvane-wizard LogLevel=full&Index=3"},
        {{"/opt/my apps/morvane-wizard", "Index=3"}, "\"/opt/my apps/morvane-wizard\" Index=3"},
        {{}, ""},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.joined);
        const QvString joined = CommandLine::joinArguments(entry.arguments);
        EXPECT_EQ(qvtest::utf8(joined), entry.joined);
        // Any joined line with arguments parses back, so Index reads 3.
        if (entry.arguments.size() > 1) {
            EXPECT_EQ(pairsOf(joined, {"LogLevel", "Index"}).at("Index"), "3");
        }
    }
}

TEST(CommandLineTest, ACommandLinePastTheBoundIsRefusedWhole)
{
    QvString longest(u"w.exe a=");
    // Pads with 'x' so the whole line is exactly kMaximumLength units: the eight units of "w.exe
    // a=" plus kMaximumLength minus eight.
    longest += QvString(u'x', static_cast<int32>(CommandLine::kMaximumLength - longest.getLength()));
    QvQueryString pairs;
    EXPECT_TRUE(CommandLine::parse(longest, pairs).succeeded());

    // One unit past the bound. The parse fails with eTooLong and leaves the output empty rather
    // than partly filled.
    longest += u"x";
    QvQueryString refused;
    EXPECT_EQ(CommandLine::parse(longest, refused).getCode(), QvError::eTooLong);
    EXPECT_EQ(refused.isEmpty(), QvStatus::eYes);

    // The application keeps the parse failure, and both accessors answer eTooLong instead of empty
    // text.
    CPluginApplication application({.commandLine = longest, .createLogFileCreator = false});
    QvString text;
    EXPECT_EQ(application.getCommandLine(text).getCode(), QvError::eTooLong);
    EXPECT_EQ(application.getCommandLineValue(u"a", text).getCode(), QvError::eTooLong);
}

TEST(CommandLineTest, ThePluginApplicationGivesThePairsBackJoinedAndByName)
{
    CPluginApplication application(
        {.commandLine = u"\"C:\\Program Files\\w.exe\" \"LogLevel=FULL&Debug=on&Index=7&RunningAsService=yes\"",
         .createLogFileCreator = false});
    QvString text;
    ASSERT_TRUE(application.getCommandLine(text).succeeded());
    // The pairs come back with their keys in sorted order rather than the order given, and without
    // the program name.
    EXPECT_EQ(qvtest::utf8(text), "Debug=on&Index=7&LogLevel=FULL&RunningAsService=yes");

    QvString value;
    ASSERT_TRUE(application.getCommandLineValue(u"LogLevel", value).succeeded());
    EXPECT_EQ(qvtest::utf8(value), "FULL");
    EXPECT_EQ(application.getCommandLineValue(u"Absent", value).getCode(), QvError::eNotFound);
    // Index=7 reads as the number 7, and RunningAsService=yes reads as true.
    EXPECT_EQ(application.getProcessIndex(), 7);
    EXPECT_TRUE(application.isRunningAsService());
}

TEST(CommandLineTest, IndexAndRunningAsServiceFallBackWhenTheirValuesDoNotRead)
{
    // "abc" is not a number, so the index falls back to 0, and "no" reads as false.
    CPluginApplication application({.commandLine = u"w.exe Index=abc&RunningAsService=no", .createLogFileCreator = false});
    EXPECT_EQ(application.getProcessIndex(), 0);
    EXPECT_FALSE(application.isRunningAsService());
}

} // namespace
} // namespace command_line_test
