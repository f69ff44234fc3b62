/*
 * Tests JInetConfig's table of eight integer parameters: their names and defaults by index, the
 * range check in setParameter, and the text form read by setParameterText. A refused value is
 * logged once at level 0 under the setParameter function name as "index=value". An index outside
 * the table returns eBadIndex with no log record. An accepted value is never logged. Cases that
 * change a value build a fresh JInetConfig, so the value read back after a refusal is the default
 * checked in the first test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "tests/support/QvTestLog.h"
#include "tests/support/WideText.h"

using sockets::jinet::IJInetParam;
using sockets::jinet::JInetConfig;

namespace {

// setParameter records under this exact function name. It is used both to filter the log and as
// the prefix of the expected message.
constexpr const char16_t* kSetParameterFunction = u"sockets::jinet::JInetConfig::setParameter()";

// Keeps, in log order, only the records written by setParameter, so construction records and other
// functions' records never count.
std::vector<QvTestLog::Record> setParameterRecords(const QvTestLog& log)
{
    std::vector<QvTestLog::Record> found;
    for (const QvTestLog::Record& record : log.records())
        if (record.function == kSetParameterFunction)
            found.push_back(record);
    return found;
}

} // namespace

TEST(JInetConfigParameterTest, DefaultsAndNamesFollowTheTable)
{
    JInetConfig config;
    // Index order of the table: position 0 is WpadUsage and position 7 is UseHTTP10.
    // getParameterNames must return exactly this sequence.
    const std::vector<std::u16string> expectedNames = {
        u"customParam_WpadUsage",         u"customParam_WpadFreq",         u"customParam_ForceMultProv",
        u"customParam_DisablePacWinHttp", u"customParam_DisablePacParsing", u"wizardParam_AllowPACparsing",
        u"wizardParam_AllowPort443",      u"customParam_UseHTTP10",
    };
    // Defaults by the same index; for example index 1 (WpadFreq) starts at 60 and index 0
    // (WpadUsage) at 1.
    const std::vector<int32> expectedDefaults = {1, 60, 0, 0, 0, 1, 1, 0};

    const auto names = config.getParameterNames();
    ASSERT_EQ(names.size(), expectedNames.size());
    for (std::size_t index = 0; index < names.size(); ++index) {
        EXPECT_EQ(qvtest::wide(names[index]), expectedNames[index]) << index;
        EXPECT_EQ(config.getParameter(int32(index)), expectedDefaults[index]) << index;
    }
    // Reading just outside 0..7 on either side gives 0 rather than an error code.
    EXPECT_EQ(config.getParameter(-1), 0);
    EXPECT_EQ(config.getParameter(8), 0);
}

TEST(JInetConfigParameterTest, SetParameterAcceptsOnlyEachParameterRange)
{
    struct Case
    {
        int32 index;
        int32 value;
        int32 expectedCode;
        int32 expectedStored;  // the value read back at the index afterwards
    };
    // Each accepted pair sits inside a parameter's range and each refused pair sits just outside
    // it. Index 1 takes 5 and 100000 but refuses 4 and -5. Index 0 takes 0 and 2 but refuses 3 and
    // -1. Index 2 takes 1 but refuses 2. A refused case expects the default to remain.
    const Case cases[] = {
        {1, 4, QvError::eBadParameter, 60},
        {1, 5, QvError::eNoError, 5},
        {1, 100000, QvError::eNoError, 100000},
        {1, -5, QvError::eBadParameter, 60},
        {0, 3, QvError::eBadParameter, 1},
        {0, -1, QvError::eBadParameter, 1},
        {0, 0, QvError::eNoError, 0},
        {0, 2, QvError::eNoError, 2},
        {2, 1, QvError::eNoError, 1},
        {2, 2, QvError::eBadParameter, 0},
        {5, 0, QvError::eNoError, 0},
        {7, 1, QvError::eNoError, 1},
        {7, -1, QvError::eBadParameter, 0},
    };
    for (const Case& testCase : cases) {
        JInetConfig config;
        // One log per case, so a record from an earlier case cannot be counted here.
        QvTestLog log;
        EXPECT_EQ(config.setParameter(testCase.index, testCase.value), testCase.expectedCode)
            << testCase.index << "=" << testCase.value;
        EXPECT_EQ(config.getParameter(testCase.index), testCase.expectedStored)
            << testCase.index << "=" << testCase.value;

        const auto records = setParameterRecords(log);
        if (testCase.expectedCode == QvError::eNoError) {
            EXPECT_TRUE(records.empty());
            continue;
        }
        ASSERT_EQ(records.size(), 1u) << testCase.index << "=" << testCase.value;
        EXPECT_EQ(records[0].level, 0);
        // For the case {1, 4} this builds the function name followed by ": 1=4", with both numbers
        // formatted by QvString.
        const std::u16string expected = std::u16string(kSetParameterFunction) + u": " +
                                        qvtest::wide(QvString(testCase.index)) + u"=" +
                                        qvtest::wide(QvString(testCase.value));
        EXPECT_EQ(records[0].message, expected);
    }
}

TEST(JInetConfigParameterTest, IndexOutsideTheTableIsRefusedSilently)
{
    JInetConfig config;
    QvTestLog log;
    // INT32_MIN makes sure a very negative index is not wrapped into the table.
    for (int32 index : {8, -1, 100, INT32_MIN}) {
        EXPECT_EQ(config.setParameter(index, 0), QvError::eBadIndex) << index;
        // eBadIndex comes back for "On" and for unreadable text alike, so the index is refused
        // before the text is looked at.
        EXPECT_EQ(config.setParameterText(index, QvString(u"On")), QvError::eBadIndex) << index;
        EXPECT_EQ(config.setParameterText(index, QvString(u"nonsense")), QvError::eBadIndex) << index;
    }
    // Checks the whole log, not only setParameter's records, so no function may log these
    // refusals.
    EXPECT_TRUE(log.records().empty());
}

TEST(JInetConfigParameterTest, SetParameterTextReadsOnOffAndDecimalNumbers)
{
    struct Case
    {
        int32 index;
        const char16_t* text;
        int32 expectedCode;
        int32 expectedStored;
    };
    // "+45" shows a leading plus is allowed. 2147483647 is the largest int32 and is accepted,
    // while 2147483648 overflows and is refused. "-1" is a valid number that index 0's range
    // refuses.
    const Case cases[] = {
        {3, u"On", QvError::eNoError, 1},
        {3, u"Off", QvError::eNoError, 0},
        {5, u"Off", QvError::eNoError, 0},
        // Exact comparison: other spellings are no numbers either and leave the value.
        {5, u"on", QvError::eBadParameter, 1},
        {5, u"OFF", QvError::eBadParameter, 1},
        {0, u"2", QvError::eNoError, 2},
        {1, u"+45", QvError::eNoError, 45},
        {1, u"2147483647", QvError::eNoError, 2147483647},
        {1, u"Off", QvError::eBadParameter, 60},
        {0, u"-1", QvError::eBadParameter, 1},
        // Not a whole decimal number: refused instead of read as 0.
        {5, u"", QvError::eBadParameter, 1},
        {5, u"0x1", QvError::eBadParameter, 1},
        {5, u" 0", QvError::eBadParameter, 1},
        {5, u"0 ", QvError::eBadParameter, 1},
        {1, u"12abc", QvError::eBadParameter, 60},
        {1, u"-", QvError::eBadParameter, 60},
        {1, u"2147483648", QvError::eBadParameter, 60},
        {1, u"99999999999999999999", QvError::eBadParameter, 60},
    };
    for (const Case& testCase : cases) {
        JInetConfig config;
        EXPECT_EQ(config.setParameterText(testCase.index, QvString(testCase.text)), testCase.expectedCode)
            << testCase.index << " \"" << qvtest::utf8(testCase.text) << "\"";
        EXPECT_EQ(config.getParameter(testCase.index), testCase.expectedStored)
            << testCase.index << " \"" << qvtest::utf8(testCase.text) << "\"";
    }
}

TEST(JInetConfigParameterTest, RefusedTextKeepsAValueSetBefore)
{
    JInetConfig config;
    // Index 4 defaults to 0, so setting 1 first lets the test tell a kept value from a reset one.
    ASSERT_EQ(config.setParameterText(4, QvString(u"On")), QvError::eNoError);
    EXPECT_EQ(config.setParameterText(4, QvString(u"on")), QvError::eBadParameter);
    EXPECT_EQ(config.getParameter(4), 1);
    // A number the parameter does not accept goes through the range check and is logged.
    QvTestLog log;
    EXPECT_EQ(config.setParameterText(4, QvString(u"7")), QvError::eBadParameter);
    EXPECT_EQ(config.getParameter(4), 1);
    // Exactly one record: the range check logs the refusal once, and the message carries the
    // parsed number.
    ASSERT_EQ(setParameterRecords(log).size(), 1u);
    EXPECT_EQ(setParameterRecords(log)[0].message, std::u16string(kSetParameterFunction) + u": 4=7");
}
