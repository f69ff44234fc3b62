/*
 * Checks QvCompactString, a UTF-16 string whose buffer grows to exactly length plus one, whose
 * empty state points at one shared buffer, and whose growth is capped. Most tests pass a
 * qvtest::RecordingAllocator, whose allocation and live-block counts show when memory is taken and
 * when it is given back. The text helper compares content by length rather than by terminator.
 * Further tests cover count and null arguments, sources inside the string's own buffer, and the
 * length limits. The last tests cover equality, lowering, deep copies and what failed calls leave
 * behind.
 */
#include "runtime/Shared/Strings/QvCompactString.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/RecordingAllocator.h"

namespace {

// Copies exactly getLength() units from getText(), so a comparison never depends on finding a
// terminator.
std::u16string text(const QvCompactString& string)
{
    return std::u16string(string.getText(), string.getLength());
}

TEST(QvCompactStringTest, EmptyStringsShareOneBufferAndAllocateNothing)
{
    qvtest::RecordingAllocator allocator;
    QvCompactString first(&allocator);
    QvCompactString second(nullptr, &allocator);
    QvCompactString copy(first, &allocator);
    EXPECT_EQ(first.getText(), second.getText());
    EXPECT_EQ(first.getText(), copy.getText());
    // The capacity of 1 is the shared empty buffer's terminator, and no allocation is made for it.
    EXPECT_EQ(first.getCapacity(), 1);
    EXPECT_TRUE(first.isEmpty());
    EXPECT_EQ(allocator.allocationCount(), 0u);

    EXPECT_TRUE(first.assign(u"abc"));
    // Clearing an allocated string returns it to the shared empty buffer and frees its block,
    // which is why liveCount drops to zero.
    first.clear();
    EXPECT_EQ(first.getText(), second.getText());
    EXPECT_EQ(first.getCapacity(), 1);
    EXPECT_EQ(allocator.liveCount(), 0u);
}

TEST(QvCompactStringTest, GrowsExactlyAndReleasesThroughItsAllocator)
{
    qvtest::RecordingAllocator allocator;
    {
        QvCompactString string(&allocator);
        EXPECT_TRUE(string.assign(u"abcd"));
        // Capacity is length plus one: "abcd" needs 4 + 1 = 5, appending "ef" gives 6 + 1 = 7, and
        // prepending "xy" gives 8 + 1 = 9.
        EXPECT_EQ(string.getCapacity(), 5);
        EXPECT_TRUE(string.append(u"ef"));
        EXPECT_EQ(string.getCapacity(), 7);
        EXPECT_TRUE(string.prepend(u"xy"));
        EXPECT_EQ(text(string), u"xyabcdef");
        EXPECT_EQ(string.getCapacity(), 9);
        // A shorter text is written in place.
        EXPECT_TRUE(string.assign(u"q"));
        EXPECT_EQ(string.getCapacity(), 9);
        EXPECT_EQ(text(string), u"q");
    }
    // Leaving the scope destroys the string, which must free every block through the same
    // allocator.
    EXPECT_EQ(allocator.liveCount(), 0u);
}

TEST(QvCompactStringTest, ClearKeepingBufferEmptiesAndLetsTextsThatFitAllocateNothing)
{
    qvtest::RecordingAllocator allocator;
    {
        QvCompactString string(&allocator);
        // Clearing the shared empty buffer must neither allocate nor change its capacity of 1.
        string.clearKeepingBuffer();
        EXPECT_EQ(string.getCapacity(), 1);
        EXPECT_EQ(allocator.allocationCount(), 0u);

        EXPECT_TRUE(string.assign(u"abcdefgh"));
        // The count is taken after an 8-unit text has given a capacity of 9, so later writes can
        // be checked for new allocations.
        const size_t allocations = allocator.allocationCount();
        string.clearKeepingBuffer();
        EXPECT_TRUE(string.isEmpty());
        EXPECT_EQ(text(string), u"");
        EXPECT_EQ(string.getText()[0], 0);
        EXPECT_EQ(string.getCapacity(), 9);
        // "abc" plus "defgh" is 8 units, which fits the kept capacity of 9, so the allocation
        // count must not change.
        EXPECT_TRUE(string.append(u"abc"));
        EXPECT_TRUE(string.append(u"defgh"));
        EXPECT_EQ(text(string), u"abcdefgh");
        EXPECT_EQ(allocator.allocationCount(), allocations);
        // Past the capacity it grows exactly again.
        EXPECT_TRUE(string.append(u"i"));
        // Nine units need 9 + 1 = 10.
        EXPECT_EQ(string.getCapacity(), 10);
    }
    EXPECT_EQ(allocator.liveCount(), 0u);
}

TEST(QvCompactStringTest, AssignCountAndNullRules)
{
    QvCompactString string(u"start");
    // The count limits the copy to the first 3 units.
    EXPECT_TRUE(string.assign(u"abcdef", 3));
    EXPECT_EQ(text(string), u"abc");
    // A null pointer, or a count of 0, empties the string and still succeeds.
    EXPECT_TRUE(string.assign(nullptr));
    EXPECT_TRUE(string.isEmpty());
    EXPECT_TRUE(string.assign(u"abc"));
    EXPECT_TRUE(string.assign(u"xyz", 0));
    EXPECT_TRUE(string.isEmpty());

    EXPECT_TRUE(string.assign(u"abc"));
    // A count of 65535 is above the maximum length, so the call fails.
    EXPECT_FALSE(string.assign(u"x", 65535));
    // Unlike assign, append refuses a null pointer, while appending an empty text succeeds and
    // changes nothing.
    EXPECT_FALSE(string.append(nullptr));
    EXPECT_TRUE(string.append(u""));
    EXPECT_EQ(text(string), u"abc");
}

TEST(QvCompactStringTest, TextFromTheOwnBuffer)
{
    QvCompactString string(u"abcdef");
    // The source lies inside the string's own buffer: offset 2 with count 3 of "abcdef" gives
    // "cde".
    EXPECT_TRUE(string.assign(string.getText() + 2, 3));
    EXPECT_EQ(text(string), u"cde");

    // Appending its own whole text doubles "cde" to "cdecde", and prepending its first 2 units
    // then gives "cdcdecde".
    EXPECT_TRUE(string.append(string.getText()));
    EXPECT_EQ(text(string), u"cdecde");
    EXPECT_TRUE(string.prepend(string.getText(), 2));
    EXPECT_EQ(text(string), u"cdcdecde");

    // A range that passes the length is refused and changes nothing.
    EXPECT_FALSE(string.append(string.getText() + 6, 5));
    // Offset 6 plus 5 units ends at unit 11, past the length of 8.
    EXPECT_FALSE(string.assign(string.getText() + 6, 5));
    EXPECT_EQ(text(string), u"cdcdecde");
}

TEST(QvCompactStringTest, RefusesToReach65535Characters)
{
    const std::u16string longest(QvCompactString::kMaxLength, u'a');
    QvCompactString string;
    EXPECT_TRUE(string.assign(longest.c_str()));
    // kMaxLength is 65534.
    EXPECT_EQ(string.getLength(), 65534);
    // At the maximum length, any growth at either end fails and keeps the text.
    EXPECT_FALSE(string.append(u"b"));
    EXPECT_FALSE(string.prepend(u"b"));
    EXPECT_EQ(string.getLength(), 65534);
    EXPECT_EQ(string.getText()[65533], u'a');

    const std::u16string tooLong(65535, u'z');
    // A text that is too long is refused before anything is written, so the old text remains. A
    // failed allocation behaves differently, as the last test shows.
    EXPECT_FALSE(string.assign(tooLong.c_str()));
    EXPECT_EQ(string.getLength(), 65534);
    EXPECT_EQ(string.getText()[0], u'a');

    // Constructing from an over-long text gives an empty string rather than a cut one.
    QvCompactString fromTooLong(tooLong.c_str());
    EXPECT_TRUE(fromTooLong.isEmpty());
}

TEST(QvCompactStringTest, AppendFittingStopsAt65533Characters)
{
    // The start is 3 units short of kFittingLength, so appendFitting takes only "bcd" of "bcdefgh"
    // and still reports success.
    const std::u16string start(QvCompactString::kFittingLength - 3, u'a');
    QvCompactString string(start.c_str());
    EXPECT_TRUE(string.appendFitting(u"bcdefgh"));
    EXPECT_EQ(string.getLength(), QvCompactString::kFittingLength);
    EXPECT_EQ(text(string).substr(start.size()), u"bcd");
    // When the string is already full, appendFitting adds nothing and returns true. Only a null
    // pointer makes it return false.
    EXPECT_TRUE(string.appendFitting(u"more"));
    EXPECT_EQ(string.getLength(), QvCompactString::kFittingLength);
    EXPECT_FALSE(string.appendFitting(nullptr));
}

TEST(QvCompactStringTest, EqualsAndToLower)
{
    QvCompactString empty;
    // An empty string equals both a null pointer and "".
    EXPECT_TRUE(empty.equals(nullptr));
    EXPECT_TRUE(empty.equals(u""));
    EXPECT_FALSE(empty.equals(u"a"));

    QvCompactString string(u"Foo.CPP \u00C9");
    // Equality needs the same length, so neither a prefix nor a longer text matches.
    EXPECT_FALSE(string.equals(u"Foo.CPP"));
    EXPECT_FALSE(string.equals(u"Foo.CPP \u00C9x"));
    // Only the ASCII letters are lowered: U+00C9 is still uppercase in the expected text.
    string.toLower();
    EXPECT_TRUE(string.equals(u"foo.cpp \u00C9"));
}

TEST(QvCompactStringTest, CopiesAreDeepAndUseTheirOwnAllocator)
{
    qvtest::RecordingAllocator allocator;
    QvCompactString original(u"abc", &allocator);
    // A copy made without an allocator does not use the recording allocator, so the count of 2 is
    // the original plus onAllocator.
    QvCompactString onHeap(original);
    QvCompactString onAllocator(original, &allocator);
    EXPECT_NE(onHeap.getText(), original.getText());
    EXPECT_EQ(text(onHeap), u"abc");
    EXPECT_EQ(allocator.allocationCount(), 2u);

    onHeap = onAllocator;
    const QvCompactString& sameObject = onHeap;
    // Assigning a string to itself must keep its text.
    onHeap = sameObject;
    EXPECT_EQ(text(onHeap), u"abc");
}

TEST(QvCompactStringTest, FailedAllocationLeavesAssignEmptyAndAppendUnchanged)
{
    qvtest::RecordingAllocator allocator;
    QvCompactString string(u"ab", &allocator);
    // Once allocations fail, append keeps "ab" as it was, but a failed assign leaves the string
    // empty.
    allocator.setFailing(true);
    EXPECT_FALSE(string.append(u"cdef"));
    EXPECT_EQ(text(string), u"ab");
    EXPECT_FALSE(string.assign(u"much longer"));
    EXPECT_TRUE(string.isEmpty());
}

} // namespace
