/*
 * Checks the prefix text of session, stack, simple and static log tags, and the 256-character cap
 * on that text. It also checks the records the logging functions hand to LogCapture: the level,
 * the tag text as component, and the formatted message. A nonzero result code is appended as
 * [(code) "name"] or [(code) "name": detail]. The function field is empty in every record.
 */
#include <gtest/gtest.h>

#include <string>

#include "comm/logging/Log.h"
#include "comm/logging/SessionTag.h"
#include "comm/logging/StaticTags.h"
#include "comm/stack/StackTag.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WideText.h"

namespace {

using comm::logging::SessionTag;

TEST(LogTag, SessionAndStackTagTexts)
{
    // A null or empty suffix leaves the trailing space after the session number. A StackTag with
    // session 0 gives only "Layer::", while session 7 with index 2 gives "Session 7 Framing[2]::".
    const struct
    {
        std::u16string actual;
        std::u16string expected;
    } cases[] = {
        {qvtest::wide(SessionTag(0, static_cast<const QvChar*>(nullptr)).text()), u"Session 0 "},
        {qvtest::wide(SessionTag(7, u"RpcAgent::").text()), u"Session 7 RpcAgent::"},
        {qvtest::wide(SessionTag(7, u"").text()), u"Session 7 "},
        {qvtest::wide(SessionTag(-2, QvString(u"X::")).text()), u"Session -2 X::"},
        {qvtest::wide(SessionTag(int64{1} << 40, u"A::").text()), u"Session 1099511627776 A::"},
        {qvtest::wide(comm::logging::deprecated::MCLogTag(3, u"RpcSessionAdaptor::").prefixText()),
         u"Session 3 RpcSessionAdaptor::"},
        {qvtest::wide(comm::stack::StackTag(u"Layer", 0, 5).text()), u"Layer::"},
        {qvtest::wide(comm::stack::StackTag(u"Framing", 7, 2).text()), u"Session 7 Framing[2]::"},
        {qvtest::wide(comm::logging::SimpleTag().text()), u""},
        {qvtest::wide(comm::logging::staticTag(comm::logging::StaticTag::ApplicationServicesFactory).text()),
         u"ApplicationServicesFactory::"},
        {qvtest::wide(comm::logging::staticTag(comm::logging::StaticTag::ThreadLoopRunner).text()),
         u"ThreadLoopRunner::"},
    };
    // The loop checks every row, so one wrong text does not hide the others.
    for (const auto& entry : cases) EXPECT_EQ(entry.expected, entry.actual);
}

TEST(LogTag, LongSuffixesAreCut)
{
    const std::u16string longSuffix(400, u'x');
    // The 400-character suffix plus the "Session 1 " prefix is cut to 256 characters in total. The
    // StackTag text with the same suffix is cut to the same length.
    EXPECT_EQ(256u, qvtest::wide(SessionTag(1, longSuffix.c_str()).text()).size());
    EXPECT_EQ(256u, qvtest::wide(comm::stack::StackTag(longSuffix.c_str(), 0, 0).text()).size());
}

TEST(CommLogging, LinesCarryTagMessageAndCode)
{
    qvtest::LogCapture capture;
    const SessionTag tag(7, u"RpcAgent::");
    // The printf-style arguments are formatted into the message, so %d with 7 becomes "session 7
    // ready".
    comm::logging::log(1, tag, u"start: session %d ready", 7);
    comm::logging::log(2, u"plain: %s", u"no tag");
    comm::logging::logResult(2008, 3, tag, u"find: %s missing", u"node");
    // Code 0 appends no bracket, so the message stays "find: code zero".
    comm::logging::logResult(0, 3, tag, u"find: code zero");
    // A QvResult carrying text adds it after a colon inside the bracket. At 2009, a QvResult
    // without text gives only the code and name.
    comm::logging::logResult(QvResult(2022, u"holder incomplete"), 3, tag, u"build: failed");
    comm::logging::logResult(QvResult(2009), 3, tag, u"add: failed");
    comm::logging::logResult(2024, 2, u"wait: untagged");
    // Eight calls are made but seven records are expected, because this one adds no record.
    comm::logging::log(1, tag, nullptr, 5);

    const auto records = capture.snapshot();
    const struct
    {
        int level;
        const char16_t* component;
        const char16_t* message;
    } expected[] = {
        {1, u"Session 7 RpcAgent::", u"start: session 7 ready"},
        {2, u"", u"plain: no tag"},
        {3, u"Session 7 RpcAgent::", u"find: node missing [(2008) \"QvError::eNotFound\"]"},
        {3, u"Session 7 RpcAgent::", u"find: code zero"},
        {3, u"Session 7 RpcAgent::", u"build: failed [(2022) \"QvError::eVerifyFailed\": holder incomplete]"},
        {3, u"Session 7 RpcAgent::", u"add: failed [(2009) \"QvError::eExists\"]"},
        {2, u"", u"wait: untagged [(2024) \"QvError::eTimeout\"]"},
    };
    ASSERT_EQ(std::size(expected), records.size()) << "a null format logs nothing";
    for (std::size_t index = 0; index < records.size(); ++index) {
        EXPECT_EQ(expected[index].level, records[index].level) << index;
        EXPECT_EQ(expected[index].component, records[index].component) << index;
        EXPECT_EQ(expected[index].message, records[index].message) << index;
        EXPECT_EQ(u"", records[index].function) << index;
    }
}

} // namespace
