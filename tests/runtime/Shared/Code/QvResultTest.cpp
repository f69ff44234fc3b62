/*
 * Checks the core behaviour of QvResult. A code of 2000 or below counts as success. Messages are
 * formatted from printf-like arguments and bounded in length. Empty messages use no allocator.
 * Levels only rise. Appended lines are joined with "\n\t". Helper factories add location lines,
 * and logResult and its wrappers write one record with a heading, the formatted code and the
 * message. Log output is captured through LogCapture, and allocations are counted through
 * RecordingAllocator.
 */
#include "runtime/Shared/Code/QvResult.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "runtime/Shared/Strings/QvString.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingAllocator.h"
#include "tests/support/WideText.h"

namespace {

using qvtest::message;
using qvtest::utf8;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// The location text of QV_LOCATION in this file, up to the line number.
constexpr const char* kHere = "TestBody, qvresulttest\\.cpp:[0-9]+";

// Status codes below 2000 and eNoError at 2000 succeed, and eSomeError at 2001 fails. A
// default-constructed result has code 0, which succeeds.
TEST(QvResultTest, SuccessIsACodeOf2000OrBelow)
{
    EXPECT_TRUE(QvResult(QvError::eNoError).succeeded());
    EXPECT_TRUE(QvResult(QvStatus::eNo).succeeded());
    EXPECT_TRUE(QvResult(QvStatus::eTruncated).succeeded());
    EXPECT_TRUE(QvResult(QvError::eSomeError).failed());
    EXPECT_EQ(QvResult().getCode(), 0);
    EXPECT_TRUE(QvResult().succeeded());
}

// A leading int8 argument picks the overload that sets the level; otherwise the level is 0. %s
// takes a UTF-16 string. A null format gives an empty message.
TEST(QvResultTest, ConstructionFormatsTheMessage)
{
    const QvResult formatted(QvError::eNotFound, u"Key %s missing (%d)", u"Proxy", 7);
    EXPECT_EQ(formatted.getCode(), QvError::eNotFound);
    EXPECT_EQ(message(formatted), "Key Proxy missing (7)");
    EXPECT_EQ(formatted.getLevel(), 0);

    const QvResult leveled(int8{3}, QvError::eBusy, u"busy");
    EXPECT_EQ(leveled.getLevel(), 3);
    EXPECT_EQ(leveled.getCode(), QvError::eBusy);

    const QvResult nullFormat(QvError::eBusy, nullptr);
    EXPECT_EQ(nullFormat.getMessage()[0], 0);

    // At most 65534 characters.
    const std::u16string huge(70000, u'h');
    // The formatted 70000 characters are cut to 65534.
    const QvResult cut(QvError::eSomeError, u"%s", huge.c_str());
    EXPECT_EQ(std::u16string(cut.getMessage()).size(), 65534u);
}

// Construction, copying, assignment and setCode all allocate nothing while the message is empty.
// The first appendMessage takes exactly one block from the allocator passed at construction.
TEST(QvResultTest, EmptyMessagesAllocateNothing)
{
    qvtest::RecordingAllocator allocator;
    QvResult result(&allocator);
    QvResult copy(result, &allocator);
    copy = result;
    result.setCode(QvError::eBusy);
    EXPECT_EQ(allocator.allocationCount(), 0u);

    // Text added later goes to the allocator given at construction.
    EXPECT_TRUE(result.appendMessage(u"line"));
    EXPECT_EQ(allocator.allocationCount(), 1u);
    // Copying without an allocator argument takes nothing further from the recording allocator, so
    // its count stays at 1.
    const QvResult onHeap(result);
    EXPECT_EQ(allocator.allocationCount(), 1u);
    EXPECT_EQ(message(onHeap), "line");
}

// Assignment takes code, level and text together. Self-assignment must leave the text intact.
TEST(QvResultTest, CopiesAndAssignmentTakeCodeLevelAndText)
{
    QvResult original(int8{2}, QvError::eIOError, u"disk");
    QvResult target(QvError::eNoError);
    target = original;
    EXPECT_EQ(target.getCode(), QvError::eIOError);
    EXPECT_EQ(target.getLevel(), 2);
    EXPECT_EQ(message(target), "disk");
    target = target;
    EXPECT_EQ(message(target), "disk");
}

// raiseLevel keeps the higher level and ignores 4 and 5 outright. Traced: 2 is taken, 1 is lower,
// 5 and 4 are ignored, and 6 is taken. A fresh result stays at 0 after raiseLevel(5).
TEST(QvResultTest, RaiseLevelOnlyRaisesAndSkipsFourAndFive)
{
    QvResult result(QvError::eSomeError);
    result.raiseLevel(2);
    result.raiseLevel(1);
    EXPECT_EQ(result.getLevel(), 2);
    result.raiseLevel(5);
    result.raiseLevel(4);
    EXPECT_EQ(result.getLevel(), 2);
    result.raiseLevel(6);
    EXPECT_EQ(result.getLevel(), 6);

    QvResult fresh(QvError::eSomeError);
    fresh.raiseLevel(5);
    EXPECT_EQ(fresh.getLevel(), 0);
}

// Lines after the first are preceded by "\n\t". A null format returns false and leaves the text as
// it was. The total is capped at 65533, one below the constructor's cap. Once the cap is reached,
// further appends add nothing and never touch code or level.
TEST(QvResultTest, AppendMessageAddsLinesUpTo65533Characters)
{
    QvResult result(QvError::eSomeError);
    EXPECT_TRUE(result.appendMessage(u"first %d", 1));
    EXPECT_TRUE(result.appendMessage(u"second"));
    EXPECT_EQ(message(result), "first 1\n\tsecond");
    EXPECT_FALSE(result.appendMessage(nullptr));
    EXPECT_EQ(message(result), "first 1\n\tsecond");

    const std::u16string huge(70000, u'h');
    result.appendMessage(u"%s", huge.c_str());
    EXPECT_EQ(std::u16string(result.getMessage()).size(), 65533u);
    result.appendMessage(u"more");
    EXPECT_EQ(std::u16string(result.getMessage()).size(), 65533u);
    EXPECT_EQ(result.getCode(), QvError::eSomeError);
    EXPECT_EQ(result.getLevel(), 0);
}

// Near the bound a line is added only when its separator and at least one character fit.
TEST(QvResultTest, AppendMessageAtTheBoundNeverEndsWithASeparator)
{
    // The starting message length, and the text the message must end with after appending "more".
    struct Case
    {
        size_t before;
        std::u16string expectedTail;
    };
    // Traced from 65530: 2 separator characters and 1 character reach 65533, so only "m" is kept.
    // From 65531 the separator and a character would need 65534, so nothing is added even though
    // appendMessage still returns true.
    const Case cases[] = {
        {65530, u"a\n\tm"},
        {65531, u"aa"},
        {65532, u"aa"},
        {65533, u"aa"},
    };
    for (const Case& c : cases) {
        // Labels each failure with the starting length.
        SCOPED_TRACE(c.before);
        const std::u16string start(c.before, u'a');
        QvResult result(QvError::eSomeError, u"%s", start.c_str());
        // Every starting length is below the constructor's cap of 65534, so the message must be
        // kept whole.
        ASSERT_EQ(std::u16string(result.getMessage()).size(), c.before);
        EXPECT_TRUE(result.appendMessage(u"more"));
        const std::u16string text(result.getMessage());
        EXPECT_LE(text.size(), 65533u);
        EXPECT_EQ(text.substr(text.size() - c.expectedTail.size()), c.expectedTail);
    }
}

// errorReturned with a bare code gives a single "Error returned at" line; given a result, it
// appends another such line. propagateError appends "Error occurred at". propagateIfFailed leaves
// a successful result unchanged. makeError puts its own text before " at ". propagate with a null
// function and file prints "at , :9".
TEST(QvResultTest, ContextLinesCarryTheLocation)
{
    const QvResult made = QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    EXPECT_EQ(made.getCode(), QvError::eNullPointer);
    EXPECT_THAT(message(made), MatchesRegex(std::string("Error returned at ") + kHere));

    const QvResult passedUp = QvResult::errorReturned(made, QV_LOCATION);
    EXPECT_THAT(message(passedUp), MatchesRegex(std::string("Error returned at ") + kHere +
                                                "\n\tError returned at " + kHere));

    const QvResult occurred = QvResult::propagateError(QvResult(QvError::eEnd, u"eof"), QV_LOCATION);
    EXPECT_THAT(message(occurred), MatchesRegex(std::string("eof\n\tError occurred at ") + kHere));

    const QvResult fine(QvStatus::eYes, u"answer");
    EXPECT_EQ(message(QvResult::propagateIfFailed(fine, QV_LOCATION)), "answer");
    EXPECT_THAT(message(QvResult::propagateIfFailed(QvResult(QvError::eBusy), QV_LOCATION)),
                MatchesRegex(std::string("Error occurred at ") + kHere));

    const QvResult custom = QvResult::makeError(QvError::eBadState, u"Socket closed", QV_LOCATION);
    EXPECT_THAT(message(custom), MatchesRegex(std::string("Socket closed at ") + kHere));
    EXPECT_THAT(message(QvResult::propagate(custom, u"Reading", nullptr, 9, nullptr)),
                MatchesRegex(std::string("Socket closed at ") + kHere + "\n\tReading at , :9"));
}

// If the target succeeded, it takes the other result's code, and the message gains "Appended:
// (code) \"name\" at location" plus the other text in brackets. A failed target keeps its own code
// but gains the same lines. A successful other result, even a status such as eNo, leaves the
// target untouched.
TEST(QvResultTest, AppendResultMergesTheFirstFailure)
{
    const QvResult other(QvError::eTimeout, u"no answer");

    QvResult successful(QvError::eNoError);
    QvResult::appendResult(successful, other, QV_LOCATION);
    EXPECT_EQ(successful.getCode(), QvError::eTimeout);
    EXPECT_THAT(message(successful),
                MatchesRegex(std::string("Appended: \\(2024\\) \"QvError::eTimeout\" at ") + kHere +
                             "\n\t\\[no answer\\]"));

    QvResult failed(QvError::eBusy, u"busy");
    QvResult::appendResult(failed, other, QV_LOCATION);
    EXPECT_EQ(failed.getCode(), QvError::eBusy);
    EXPECT_THAT(message(failed), MatchesRegex(std::string("busy\n\tAppended: \\(2024\\) "
                                                          "\"QvError::eTimeout\" at ") +
                                              kHere + "\n\t\\[no answer\\]"));

    // Successful statuses are not failures to merge.
    QvResult untouched(QvError::eNoError);
    QvResult::appendResult(untouched, QvResult(QvStatus::eNo, u"no"), QV_LOCATION);
    EXPECT_EQ(untouched.getCode(), QvError::eNoError);
    EXPECT_EQ(message(untouched), "");
}

// translateError to a success code, eNoError or eNo, returns that code with an empty message. To a
// failure code it keeps the inner text and adds a line naming the old code. translateErrorWithText
// keeps the inner text even for eNoError, and puts the caller's text before ", error".
TEST(QvResultTest, TranslateError)
{
    const QvResult inner(QvError::eNotFound, u"inner text");
    const QvResult dropped = QvResult::translateError(inner, QvError::eNoError, QV_LOCATION);
    EXPECT_EQ(dropped.getCode(), QvError::eNoError);
    EXPECT_EQ(message(dropped), "");
    const QvResult answer = QvResult::translateError(inner, QvStatus::eNo, QV_LOCATION);
    EXPECT_EQ(answer.getCode(), QvStatus::eNo);
    EXPECT_EQ(message(answer), "");

    const QvResult translated = QvResult::translateError(inner, QvNetworkError::eUnknownHost, QV_LOCATION);
    EXPECT_EQ(translated.getCode(), QvNetworkError::eUnknownHost);
    EXPECT_THAT(message(translated),
                MatchesRegex(std::string("inner text\n\tError \\(2008\\) \"QvError::eNotFound\" "
                                         "returned at ") + kHere));

    const QvResult withText =
        QvResult::translateErrorWithText(inner, QvError::eNoError, u"Lookup", QV_LOCATION);
    EXPECT_EQ(withText.getCode(), QvError::eNoError);
    EXPECT_THAT(message(withText),
                MatchesRegex(std::string("inner text\n\tLookup, error \\(2008\\) "
                                         "\"QvError::eNotFound\" at ") + kHere));
}

// One record is written at the given level with the location's function and an empty component.
// Level 3 gives the heading "Error at location". The formatted code line and the existing message
// follow, each after "\n\t".
TEST(QvResultTest, LogResultWritesHeadingCodeAndMessage)
{
    qvtest::LogCapture log;
    QvResult result(QvError::eBadParameter, u"first line");
    result = QvResult::errorReturned(result, QV_LOCATION);
    QvResult::logResult(3, result, QV_LOCATION);

    ASSERT_EQ(log.records().size(), 1u);
    const qvtest::LoggedRecord& record = log.records()[0];
    EXPECT_EQ(record.level, 3);
    EXPECT_EQ(utf8(record.function.c_str()), "TestBody");
    EXPECT_TRUE(record.component.empty());
    EXPECT_THAT(utf8(record.message.c_str()),
                MatchesRegex(std::string("Error at ") + kHere +
                             "\n\t\\(2005\\) \"QvError::eBadParameter\"\n\tfirst line"
                             "\n\tError returned at " + kHere));
}

// Level -1 uses the result's own level, here 2, which gives the "Warning" heading. The path is
// reduced to its lowercased base name "foo.cpp", and a null function leaves the record's function
// empty. Levels 0, 1 and 6 give "Debug message", "Information" and an empty heading. With no
// message, the record ends at the code line.
TEST(QvResultTest, LogLevelNamesAndTheResultsOwnLevel)
{
    qvtest::LogCapture log;
    QvResult result(int8{2}, QvError::eBusy, nullptr);
    QvResult::logResult(-1, result, "C:\\Src\\Foo.CPP", 12, nullptr);
    QvResult::logResult(0, result, "a.cpp", 1, "f");
    QvResult::logResult(1, result, "a.cpp", 1, "f");
    QvResult::logResult(6, result, "a.cpp", 1, "f");
    ASSERT_EQ(log.records().size(), 4u);
    EXPECT_EQ(log.records()[0].level, 2);
    EXPECT_EQ(utf8(log.records()[0].message.c_str()),
              "Warning at , foo.cpp:12\n\t(2012) \"QvError::eBusy\"");
    EXPECT_TRUE(log.records()[0].function.empty());
    EXPECT_THAT(utf8(log.records()[1].message.c_str()), StartsWith("Debug message at f, a.cpp:1\n\t"));
    EXPECT_THAT(utf8(log.records()[2].message.c_str()), StartsWith("Information at f, a.cpp:1\n\t"));
    EXPECT_THAT(utf8(log.records()[3].message.c_str()), StartsWith(" at f, a.cpp:1\n\t"));
}

// Codes up to 1999 and eNoError succeed, so neither function logs them. logIfFailed returns the
// result it was given and logs a failure at the level passed. checkFailed returns true for a
// failure and logs it at level 3.
TEST(QvResultTest, LogIfFailedAndCheckFailedLogOnlyFailures)
{
    qvtest::LogCapture log;
    for (int32 code : {QvError::eNoError, QvStatus::eNo, QvStatus::eYes, 1999}) {
        EXPECT_EQ(QvResult::logIfFailed(3, QvResult(code), QV_LOCATION).getCode(), code);
        EXPECT_FALSE(QvResult::checkFailed(QvResult(code), QV_LOCATION));
    }
    EXPECT_TRUE(log.records().empty());

    EXPECT_EQ(QvResult::logIfFailed(2, QvResult(QvError::eEnd), QV_LOCATION).getCode(), QvError::eEnd);
    EXPECT_TRUE(QvResult::checkFailed(QvResult(QvError::eEnd), QV_LOCATION));
    ASSERT_EQ(log.records().size(), 2u);
    EXPECT_EQ(log.records()[0].level, 2);
    EXPECT_EQ(log.records()[1].level, 3);
}

// The formatted text becomes the heading. With no text, or with an empty text, the record starts
// at the code line. logError, logWarning, logDebug and logInfo write at levels 3, 2, 0 and 1.
TEST(QvResultTest, LogWithTextUsesTheTextAsHeading)
{
    qvtest::LogCapture log;
    const QvResult result(QvError::eNoAccess, u"denied");
    result.logError(u"Opening %s failed", u"key");
    result.logWarning();
    result.logDebug(u"");
    result.logInfo(u"info");
    ASSERT_EQ(log.records().size(), 4u);
    EXPECT_EQ(log.records()[0].level, 3);
    EXPECT_TRUE(log.records()[0].function.empty());
    EXPECT_EQ(utf8(log.records()[0].message.c_str()),
              "Opening key failed\n\t(2006) \"QvError::eNoAccess\"\n\tdenied");
    EXPECT_EQ(log.records()[1].level, 2);
    EXPECT_EQ(utf8(log.records()[1].message.c_str()), "(2006) \"QvError::eNoAccess\"\n\tdenied");
    EXPECT_EQ(log.records()[2].level, 0);
    EXPECT_EQ(utf8(log.records()[2].message.c_str()), "(2006) \"QvError::eNoAccess\"\n\tdenied");
    EXPECT_EQ(log.records()[3].level, 1);
}

} // namespace
