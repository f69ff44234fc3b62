// QvString: construction, assignment, the insertion engine, growth and buffer access.

#include "runtime/Shared/Strings/QvString.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "tests/support/ContractTrap.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingAllocator.h"
#include "tests/support/StderrLogForwarder.h"
#include "tests/support/WideText.h"

namespace {

using qvtest::message;
using qvtest::wide;
using ::testing::MatchesRegex;

// Three ways of getting an empty string (with an allocator, from a null pointer, and as a copy of
// an empty one) must each report capacity 1, which is room for the terminator alone. The allocator
// must record no allocation, so the empty text lives inside the object.
TEST(QvStringTest, EmptyStringsUseTheInlineCharacter)
{
    qvtest::RecordingAllocator allocator;
    QvString withAllocator(&allocator);
    QvString fromNull(static_cast<const QvChar*>(nullptr));
    QvString copy(withAllocator);
    for (const QvString* string : {&withAllocator, &fromNull, &copy}) {
        EXPECT_EQ(string->getCapacity(), 1u);
        EXPECT_EQ(string->getLength(), 0u);
        EXPECT_EQ(string->isEmpty(), QvStatus::eYes);
        EXPECT_EQ(string->getText()[0], 0);
    }
    EXPECT_EQ(allocator.allocationCount(), 0u);
}

// Capacity is length plus 33, rounded up to a multiple of 16. For example, 16 characters give 49,
// which rounds to 64, and 47 give 80 exactly. So the spare room always lies between 33 and 48
// units.
TEST(QvStringTest, GrowthRuleGivesCapacityAMultipleOf16With33To48Spare)
{
    // One row per length, with the capacity the growth rule must give for it.
    struct Case
    {
        std::size_t length;
        uint32 capacity;
    };
    for (const Case& c : {Case{1, 48}, Case{10, 48}, Case{15, 48}, Case{16, 64}, Case{40, 80},
                          Case{47, 80}, Case{48, 96}, Case{1000, 1040}}) {
        QvString string;
        EXPECT_EQ(string.assign(std::u16string(c.length, u'x').c_str()).getCode(),
                  QvError::eNoError);
        EXPECT_EQ(string.getCapacity(), c.capacity) << "length " << c.length;
    }
}

// Ten characters give capacity 48 (43 rounded up), and the allocator records that one allocation.
// The append, the shorter assign and clear() all fit in those 48 units, so the buffer pointer
// stays the same and no second allocation happens.
TEST(QvStringTest, CapacityNeverShrinksAndRoomIsReused)
{
    qvtest::RecordingAllocator allocator;
    QvString string(&allocator);
    ASSERT_TRUE(string.assign(u"0123456789").succeeded());
    const QvChar* buffer = string.getText();
    EXPECT_TRUE(string.append(u"a").succeeded());
    EXPECT_EQ(string.getText(), buffer);
    EXPECT_TRUE(string.assign(u"x").succeeded());
    EXPECT_EQ(string.getCapacity(), 48u);
    string.clear();
    EXPECT_EQ(string.getCapacity(), 48u);
    EXPECT_EQ(allocator.allocationCount(), 1u);
}

TEST(QvStringTest, AppendingAStringToItselfDoublesIt)
{
    // "abc" doubled is six characters, still within the 48 units "abc" was given, so no growth
    // happens here.
    QvString inPlace(u"abc");
    inPlace += inPlace;
    EXPECT_EQ(wide(inPlace), u"abcabc");
    EXPECT_EQ(inPlace.getCapacity(), 48u);

    // 40 characters in a buffer of 80: doubling must move to a new buffer.
    const std::u16string forty(40, u'q');
    QvString growing(forty.c_str());
    const QvChar* oldBuffer = growing.getText();
    EXPECT_TRUE(growing.append(growing).succeeded());
    EXPECT_EQ(wide(growing), forty + forty);
    EXPECT_NE(growing.getText(), oldBuffer);
    // 80 characters plus 33 is 113, which rounds up to 128. Self-append therefore has to copy from
    // the old buffer before releasing it.
    EXPECT_EQ(growing.getCapacity(), 128u);

    QvString prefix(u"xy");
    // The source pointer points into the string's own buffer, for both prepend and assign. The
    // result must still be read as the text stood before the call.
    EXPECT_TRUE(prefix.prepend(prefix.getText()).succeeded());
    EXPECT_EQ(wide(prefix), u"xyxy");
    EXPECT_TRUE(prefix.assign(prefix.getText() + 1).succeeded());
    EXPECT_EQ(wide(prefix), u"yxy");
}

TEST(QvStringTest, InsertAtTheLengthAppendsAndBeyondIsABoundsError)
{
    QvString string(u"abc");
    // Index 3 equals the length, so the text is appended. The count of 2 on the next line takes
    // only "XY" from "XYZ".
    EXPECT_TRUE(string.insert(3, u"de").succeeded());
    EXPECT_TRUE(string.insert(1, u"XYZ", 2).succeeded());
    EXPECT_EQ(wide(string), u"aXYbcde");

    // After the inserts the length is 7, so index 8 lies past the end. Both it and -1 fail, leave
    // the text untouched, and name the source file in the message.
    const QvResult beyond = string.insert(8, u"!");
    EXPECT_EQ(beyond.getCode(), QvError::eBadIndex);
    EXPECT_THAT(message(beyond), MatchesRegex("Bounds check failed in .+, qvstring\\.cpp:[0-9]+"));
    EXPECT_EQ(string.insert(-1, u"!").getCode(), QvError::eBadIndex);
    EXPECT_EQ(wide(string), u"aXYbcde");
}

TEST(QvStringTest, CountsStopAtAZeroAndZeroCountsChangeNothing)
{
    QvString string(u"ab");
    // The count of 5 runs past the zero after "cd", and copying stops at that zero.
    EXPECT_TRUE(string.append(u"cd\0ef", 5).succeeded());
    EXPECT_EQ(wide(string), u"abcd");
    // A null source is accepted only with a zero count. Without a count it is eNullPointer.
    EXPECT_TRUE(string.append(static_cast<const QvChar*>(nullptr), 0).succeeded());
    EXPECT_EQ(string.append(static_cast<const QvChar*>(nullptr)).getCode(), QvError::eNullPointer);
    EXPECT_TRUE(string.assign(QvString(u"xyz"), 2).succeeded());
    EXPECT_EQ(wide(string), u"xy");
    EXPECT_TRUE(string.assign(QvString(u"xyz"), 0).succeeded());
    EXPECT_EQ(string.getLength(), 0u);
}

TEST(QvStringTest, NullTextAssignment)
{
    QvString string(u"kept");
    string = static_cast<const QvChar*>(nullptr);
    EXPECT_EQ(wide(string), u"(null)");

    string = u"kept";
    const QvResult result = string.assign(static_cast<const QvChar*>(nullptr));
    EXPECT_EQ(result.getCode(), QvError::eNullPointer);
    EXPECT_THAT(message(result), MatchesRegex("Error returned at .+, qvstring\\.cpp:[0-9]+"));
    EXPECT_EQ(wide(string), u"kept");
}

TEST(QvStringTest, ConstructorsAndOperators)
{
    const QvString abc(u"abc");
    EXPECT_EQ(wide(QvString(abc, 2)), u"ab");
    // A count of -1 takes the whole source string.
    EXPECT_EQ(wide(QvString(abc, -1)), u"abc");
    EXPECT_EQ(wide(QvString(u'z', 3)), u"zzz");
    EXPECT_EQ(wide(QvString('#', 2)), u"##");
    EXPECT_EQ(wide(QvString(u'z', 0)), u"");
    EXPECT_EQ(wide(abc + u"d"), u"abcd");
    EXPECT_EQ(wide(u"0" + abc), u"0abc");
    EXPECT_EQ(wide(abc + abc), u"abcabc");

    QvString fromStd;
    // The std::u16string holds seven units, but conversion stops at its embedded zero.
    fromStd = std::u16string(u"one\0two", 7);
    EXPECT_EQ(wide(fromStd), u"one");

    QvString self(u"same");
    const QvString& sameObject = self;
    // Self-assignment through a reference must keep the text.
    self = sameObject;
    EXPECT_EQ(wide(self), u"same");
}

TEST(QvStringTest, OperatorFailuresAreLoggedAndLeaveTheString)
{
    // The += operator returns nothing, so its eNoMemory failure is reported through the log at
    // level 3. The message begins with the operator name and the error code.
    qvtest::LogCapture log;
    qvtest::RecordingAllocator allocator;
    QvString string(&allocator);
    string = u"abc";
    allocator.setFailing(true);
    string += QvString(std::u16string(100, u'x').c_str());
    EXPECT_EQ(wide(string), u"abc");
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].level, 3);
    EXPECT_THAT(qvtest::utf8(log.records()[0].message.c_str()),
                ::testing::StartsWith("Failure in QvString += operator\n\t(2004) \"QvError::eNoMemory\""));
}

TEST(QvStringTest, CharacterAccess)
{
    QvString string(u"abc");
    // charAt returns 0 for any index outside 0 to length-1. operator[] also gives 0 at the
    // terminator and beyond it.
    EXPECT_EQ(string.charAt(2), u'c');
    EXPECT_EQ(string.charAt(3), 0);
    EXPECT_EQ(string.charAt(-1), 0);
    EXPECT_EQ(string[3], 0);
    EXPECT_EQ(string[4], 0);

    EXPECT_TRUE(string.setAt(u'X', 1).succeeded());
    // setAt accepts only indexes below the length. Writing a 0 at index 1 ends the string there,
    // so the length becomes 1.
    EXPECT_EQ(string.setAt(u'X', 3).getCode(), QvError::eBadIndex);
    EXPECT_EQ(wide(string), u"aXc");
    EXPECT_TRUE(string.setAt(0, 1).succeeded());
    EXPECT_EQ(string.getLength(), 1u);

    QvString longer(u"abcdef");
    // truncateAt past the length succeeds and changes nothing.
    EXPECT_TRUE(longer.truncateAt(10).succeeded());
    EXPECT_EQ(longer.getLength(), 6u);
    EXPECT_TRUE(longer.truncateAt(2).succeeded());
    EXPECT_EQ(wide(longer), u"ab");
    // getNumBytes counts two bytes per character and leaves out the terminator: 2 characters give
    // 4 bytes.
    EXPECT_EQ(longer.getNumBytes(), 4u);
}

TEST(QvStringTest, ResizeFillsCutsOrOnlyMakesRoom)
{
    QvString room(u"abc");
    // A fill character of 0 only reserves room for 20 characters plus the terminator. The length
    // stays 3.
    EXPECT_TRUE(room.resize(20, 0).succeeded());
    EXPECT_EQ(room.getLength(), 3u);
    EXPECT_GE(room.getCapacity(), 21u);

    QvString filled(u"abc");
    EXPECT_TRUE(filled.resize(5, u'x').succeeded());
    EXPECT_EQ(wide(filled), u"abcxx");

    QvString cut(u"abc");
    EXPECT_TRUE(cut.resize(1, u'x').succeeded());
    EXPECT_EQ(wide(cut), u"a");

    // A negative length is rejected as a bad parameter, not as a bounds error.
    const QvResult negative = cut.resize(-1, u'x');
    EXPECT_EQ(negative.getCode(), QvError::eBadParameter);
    EXPECT_THAT(message(negative), MatchesRegex("Negative length in .+, qvstring\\.cpp:[0-9]+"));
}

TEST(QvStringTest, WritableBufferAndUncountedLength)
{
    QvString string(u"ab");
    // The caller writes the text and its terminator straight into the buffer. setLength(-1) then
    // counts up to the first zero, which here gives 7.
    QvChar* buffer = string.getWritableBuffer(100);
    ASSERT_GE(string.getCapacity(), 100u);
    EXPECT_EQ(wide(string), u"ab");
    std::u16string(u"written").copy(buffer, 7);
    buffer[7] = 0;
    string.setLength(-1);
    EXPECT_EQ(string.getLength(), 7u);
    EXPECT_EQ(wide(string), u"written");

    buffer[3] = 0;
    // setLength with an explicit count requires a zero already at that index, so one is written
    // first.
    string.setLength(3);
    EXPECT_EQ(wide(string), u"wri");
    // A request within the current capacity hands back the same buffer.
    EXPECT_EQ(string.getWritableBuffer(10), buffer);
}

TEST(QvStringTest, BufferForOverwriteKeepsTheTextAndGrowsByTheRule)
{
    QvString string(u"ab");
    QvChar* buffer = string.getBufferForOverwrite(100);
    ASSERT_NE(buffer, nullptr);
    // A request for 100 units follows the growth rule, 100 plus 33 rounded up to 144, and the
    // existing text is kept.
    EXPECT_EQ(string.getCapacity(), 144u);
    EXPECT_EQ(wide(string), u"ab");
    std::u16string(u"written").copy(buffer, 7);
    buffer[7] = 0;
    string.setLength(7);
    EXPECT_EQ(wide(string), u"written");
    EXPECT_EQ(string.getBufferForOverwrite(144), buffer);
}

TEST(QvStringTest, SetLengthMisuseIsAContractViolation)
{
    qvtest::LogCapture log;
    // ContractTrap turns each assertion failure into a ContractViolation exception, so the test
    // can go on after it.
    qvtest::ContractTrap trap;
    QvString string(u"abc");
    // A length equal to the capacity leaves no room for the terminator. A length of -2 is not the
    // -1 "count to the zero" form.
    EXPECT_THROW(string.setLength(static_cast<int32>(string.getCapacity())),
                 qvtest::ContractViolation);
    // The character at the new length must already be 0.
    EXPECT_THROW(string.setLength(1), qvtest::ContractViolation);
    EXPECT_THROW(string.setLength(-2), qvtest::ContractViolation);
    // The same assertion line three times in a row: once, then the repeat summary.
    QvDebug::flushThreadRepeats();
    ASSERT_EQ(log.records().size(), 2u);
    EXPECT_EQ(log.records()[0].level, 6);
    EXPECT_THAT(qvtest::utf8(log.records()[0].message.c_str()),
                MatchesRegex("Assertion failure at setLength, qvstring\\.cpp:[0-9]+"));
    EXPECT_THAT(qvtest::utf8(log.records()[1].message.c_str()),
                ::testing::StartsWith("The last log message in this thread was repeated 2 time(s)"));
    EXPECT_EQ(wide(string), u"abc");
}

TEST(QvStringDeathTest, ContractViolationEndsTheProcessWithoutATrap)
{
    // The threadsafe death-test style runs the statement in a freshly started child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QvString string(u"abc");
    EXPECT_DEATH(
        {
            qvtest::StderrLog log;
            string.setLength(1);
        },
        "Assertion failure at setLength");
}

TEST(QvStringTest, AllocatorFailureLeavesTheStringUnchanged)
{
    qvtest::RecordingAllocator allocator;
    QvString string(&allocator);
    ASSERT_TRUE(string.assign(u"abc").succeeded());
    allocator.setFailing(true);
    const std::u16string big(200, u'b');
    EXPECT_EQ(string.append(big.c_str()).getCode(), QvError::eNoMemory);
    // Both 200 and 300 characters exceed the capacity of 48, so both need an allocation, and each
    // failed allocation must leave "abc" as it was.
    EXPECT_EQ(string.resize(300, u'x').getCode(), QvError::eNoMemory);
    EXPECT_EQ(wide(string), u"abc");
    // Within the capacity no allocation is needed.
    EXPECT_TRUE(string.append(u"de").succeeded());
    EXPECT_EQ(wide(string), u"abcde");
}

} // namespace
