/*
 * Tests how QvProcessEnvironment parses NAME=value texts, and how the process manager reads the
 * current environment and lays out an environment block. The first tests use a standalone
 * environment object. QvCurrentEnvironmentTest uses the fixture's manager, with
 * ScopedEnvironmentVariable setting a variable only for the length of one test.
 */
#include "runtime/Code/Process/QvProcessEnvironment.h"

#include <gtest/gtest.h>

#include "tests/runtime/Code/Process/ProcessManagerFixture.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/WideText.h"

namespace {

using qvtest::utf8;

// Converts each entry to UTF-8 so that lists can be compared as std::string vectors.
std::vector<std::string> utf8List(const std::vector<QvString>& list)
{
    std::vector<std::string> out;
    for (const QvString& item : list) out.push_back(utf8(item));
    return out;
}

TEST(QvProcessEnvironmentTest, AddFromStringSplitsAtTheFirstEqualsSignAndKeepsTheValue)
{
    QvProcessEnvironment environment;
    // The text is split at the first "=", so name B gets the value " lead and=more= " with its
    // blanks kept; adding B again later replaces that value.
    EXPECT_EQ(environment.addFromString(u"B= lead and=more= ").getCode(), QvError::eNoError);
    EXPECT_EQ(environment.addFromString(u"A=").getCode(), QvError::eNoError);
    EXPECT_EQ(environment.addFromString(u"B=replaced =").getCode(), QvError::eNoError);

    QvString value;
    EXPECT_EQ(environment.getValue(u"B", value).getCode(), QvError::eNoError);
    EXPECT_EQ(utf8(value), "replaced =");
    std::vector<QvString> list;
    EXPECT_EQ(environment.toStringList(list).getCode(), QvError::eNoError);
    // Entries come out ordered by name rather than by insertion: A, added after B, is listed
    // first.
    EXPECT_EQ(utf8List(list), (std::vector<std::string>{"A=", "B=replaced ="}));
    std::vector<QvString> names;
    environment.getNames(names);
    EXPECT_EQ(utf8List(names), (std::vector<std::string>{"A", "B"}));

    EXPECT_EQ(environment.remove(u"A").getCode(), QvError::eNoError);
    // Removing a name that is no longer there still succeeds.
    EXPECT_EQ(environment.remove(u"A").getCode(), QvError::eNoError);
    value = u"unchanged";
    EXPECT_EQ(environment.getValue(u"A", value).getCode(), QvError::eNotFound);
    // On eNotFound, getValue leaves the output value as it was.
    EXPECT_EQ(utf8(value), "unchanged");
    EXPECT_EQ(environment.getValue(u"b", value).getCode(), QvError::eNotFound) << "names compare exactly";
}

TEST(QvProcessEnvironmentTest, AddFromStringRefusesMalformedNames)
{
    const struct
    {
        // A null text is a bad parameter; a missing "=", an empty name, or a blank, line feed,
        // carriage return or tab in the name is a bad format.
        const QvChar* text;
        int32 code;
    } cases[] = {
        {nullptr, QvError::eBadParameter},
        {u"NOEQUALS", QvError::eBadFormat},
        {u"=value", QvError::eBadFormat},
        {u" LEAD=value", QvError::eBadFormat},
        {u"IN SIDE=value", QvError::eBadFormat},
        {u"LINE\nFEED=value", QvError::eBadFormat},
        {u"CARRIAGE\r=value", QvError::eBadFormat},
        {u"TAB\t=value", QvError::eBadFormat},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(utf8(row.text));
        QvProcessEnvironment environment;
        EXPECT_EQ(environment.addFromString(row.text).getCode(), row.code);
        std::vector<QvString> names;
        environment.getNames(names);
        // A refused text leaves no name behind in the environment.
        EXPECT_TRUE(names.empty());
    }
}

class QvCurrentEnvironmentTest : public qvtest::ProcessManagerFixture
{
};

TEST_F(QvCurrentEnvironmentTest, CurrentEnvironmentHoldsThisProcesssVariables)
{
    // The value holds an "=" and leading and trailing blanks, and it must come back whole.
    qvtest::ScopedEnvironmentVariable variable("QV_ENVIRONMENT_TEST", " value with = and blanks ");
    std::shared_ptr<QvProcessEnvironment> environment;
    ASSERT_EQ(_manager->getCurrentEnvironment(environment).getCode(), QvError::eNoError);
    QvString value;
    EXPECT_EQ(environment->getValue(u"QV_ENVIRONMENT_TEST", value).getCode(), QvError::eNoError);
    EXPECT_EQ(utf8(value), " value with = and blanks ");
}

TEST_F(QvCurrentEnvironmentTest, CurrentEnvironmentStopsAtTheFirstMalformedEntry)
{
    // One variable whose name holds a blank makes the whole read fail with bad format, and no
    // partial environment is handed back.
    qvtest::ScopedEnvironmentVariable variable("QV BLANK", "x");
    std::shared_ptr<QvProcessEnvironment> environment;
    EXPECT_EQ(_manager->getCurrentEnvironment(environment).getCode(), QvError::eBadFormat);
    EXPECT_EQ(environment, nullptr);
}

TEST_F(QvCurrentEnvironmentTest, EnvironmentBlockLaysOutEachTextWithItsTerminatorThenOneMoreZero)
{
    std::u16string block;
    ASSERT_EQ(_manager->buildEnvironmentBlock(texts({"A=1", "LONGER=two words"}), block).getCode(),
              QvError::eNoError);
    // 22 units: "A=1" plus its zero is 4, "LONGER=two words" plus its zero is 17, and one more
    // zero ends the block; an empty list gives a single zero.
    EXPECT_EQ(block, std::u16string(u"A=1\0LONGER=two words\0\0", 22));
    ASSERT_EQ(_manager->buildEnvironmentBlock({}, block).getCode(), QvError::eNoError);
    EXPECT_EQ(block, std::u16string(1, u'\0'));
}

TEST_F(QvCurrentEnvironmentTest, EnvironmentBlockRefusesAnEmptyTextThatWouldCutItShort)
{
    std::u16string block = u"unchanged";
    // An empty text would put two zeros in a row and end the block early, so it is refused and
    // block is left untouched.
    EXPECT_EQ(_manager->buildEnvironmentBlock(texts({"A=1", "", "B=2"}), block).getCode(), QvError::eBadFormat);
    EXPECT_EQ(block, u"unchanged");
}

} // namespace
