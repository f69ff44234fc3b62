/*
 * Checks QvNarrowStringBase through QvAsciiString and QvUTF8String. It covers exact buffer sizing,
 * the lock that getWritableBuffer sets until setLength, and null, self and own-buffer assignment.
 * It also covers the results of startsWith and setNumBytesAllocated, how the secure flag spreads,
 * and conversion from wide QvString text. QvTestLog captures logged messages so their text and
 * count can be checked.
 */
#include "runtime/Shared/Strings/QvNarrowStringBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/Shared/Strings/QvAsciiString.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Strings/QvUTF8String.h"
#include "tests/support/QvTestLog.h"

namespace qv_narrow_string_base_test {
namespace {

std::string textOf(const QvNarrowStringBase& text)
{
    // Copies exactly getNumBytes() bytes.
    return std::string(text.getText(), static_cast<std::size_t>(text.getNumBytes()));
}

TEST(QvNarrowStringBaseTest, BuffersAreSizedExactly)
{
    QvAsciiString text;
    EXPECT_EQ(text.getNumBytesAllocated(), 1u); // the inline byte
    text = "abc";
    // Three bytes plus the terminator make 4, and appending "de" makes 5 + 1 = 6.
    EXPECT_EQ(text.getNumBytesAllocated(), 4u);
    text += "de";
    EXPECT_EQ(textOf(text), "abcde");
    EXPECT_EQ(text.getNumBytesAllocated(), 6u);
    text = "xy"; // fits: the buffer stays
    EXPECT_EQ(textOf(text), "xy");
    EXPECT_EQ(text.getNumBytesAllocated(), 6u);
    EXPECT_EQ(text.getNumChars(), 2);

    text.clear();
    EXPECT_EQ(text.isEmpty(), QvStatus::eYes);
    // Clearing, like assigning a shorter text, keeps the 6-byte buffer.
    EXPECT_EQ(text.getNumBytesAllocated(), 6u);
}

TEST(QvNarrowStringBaseTest, WritableBufferLocksUntilSetLength)
{
    QvUTF8String text("old");
    // The returned buffer holds at least 10 bytes and locks the string until setLength.
    char* buffer = text.getWritableBuffer(10);
    ASSERT_NE(buffer, nullptr);
    EXPECT_GE(text.getNumBytesAllocated(), 10u);

    QvTestLog log;
    // A second request while locked returns null and logs one level-3 message.
    EXPECT_EQ(text.getWritableBuffer(10), nullptr);
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].level, 3);
    EXPECT_EQ(log.records()[0].message.rfind(u"QvNarrowStringBase was already locked in ", 0), 0u);

    text = "refused"; // assignment waits for setLength
    // The count of 2 is the earlier message plus the refused assignment. The other calls return
    // eNoAccess instead, and their message names the concrete class.
    EXPECT_EQ(log.count(u"QvNarrowStringBase was already locked in "), 2u);
    const QvResult resized = text.setNumBytesAllocated(20, 0);
    EXPECT_EQ(resized.getCode(), QvError::eNoAccess);
    EXPECT_EQ(std::u16string(resized.getMessage()).rfind(u"QvUTF8String was already locked in ", 0), 0u);
    EXPECT_EQ(text.assign(QvString(u"x")).getCode(), QvError::eNoAccess);

    // Five bytes spell three characters, each é taking two. setLength(-1) measures up to the
    // terminator, and getNumChars counts characters. After this the lock is released and
    // assignment works again.
    std::strcpy(buffer, "\xC3\xA9t\xC3\xA9");
    text.setLength(-1);
    EXPECT_EQ(textOf(text), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(text.getNumChars(), 3);
    text = "accepted";
    EXPECT_EQ(textOf(text), "accepted");
}

TEST(QvNarrowStringBaseTest, SetLengthAlwaysLeavesATerminatedText)
{
    QvAsciiString text;
    char* buffer = text.getWritableBuffer(4);
    // Every byte is set to 'x', yet setLength(-1) still ends the text inside the 4-byte buffer,
    // giving "xxx".
    std::memset(buffer, 'x', text.getNumBytesAllocated()); // no zero left
    text.setLength(-1);
    EXPECT_EQ(textOf(text), "xxx");

    buffer = text.getWritableBuffer(4);
    // The length is limited to the buffer: 4 bytes hold 3 characters and the terminator at index
    // 3.
    text.setLength(100); // more than the buffer holds
    EXPECT_EQ(text.getNumBytes(), 3);
    EXPECT_EQ(text.getText()[3], 0);
}

TEST(QvNarrowStringBaseTest, AssignmentEdgeCases)
{
    QvTestLog log;
    QvAsciiString text("keep");
    text = static_cast<const char*>(nullptr);
    // Assigning a null char pointer stores the text "(null)".
    EXPECT_EQ(textOf(text), "(null)");

    const QvNarrowStringBase& self = text;
    text = self;
    EXPECT_EQ(textOf(text), "(null)");

    // A pointer into its own buffer is refused, and so is appending the string to itself. Each is
    // logged as QvError::eBadParameter, which gives the count of 2.
    text = text.getText() + 1; // a text inside the own buffer is refused
    EXPECT_EQ(textOf(text), "(null)");
    text += text;
    EXPECT_EQ(textOf(text), "(null)");
    EXPECT_EQ(log.count(u"QvError::eBadParameter"), 2u);

    // Constructing from null gives an empty text and logs one message.
    QvAsciiString fromNull(nullptr);
    EXPECT_EQ(textOf(fromNull), "");
    EXPECT_EQ(log.count(u"NULL pointer passed to QvNarrowStringBase::_constructorImpl(char*, int32, int32)"), 1u);

    // A negative size is refused, while a size of 1 leaves room only for the terminator.
    const QvResult negative = text.setNumBytesAllocated(-1, 0);
    EXPECT_EQ(negative.getCode(), QvError::eBadParameter);
    EXPECT_EQ(std::u16string(negative.getMessage()).rfind(u"Negative length in ", 0), 0u);
    ASSERT_TRUE(text.setNumBytesAllocated(1, 0).succeeded());
    EXPECT_EQ(text.getNumBytesAllocated(), 1u);
    EXPECT_EQ(textOf(text), "");
}

TEST(QvNarrowStringBaseTest, StartsWith)
{
    const QvAsciiString text("Proxy-Authenticate");
    // The match is case-sensitive and an empty prefix matches. A prefix longer than the text does
    // not, and null gives eNullPointer.
    EXPECT_EQ(text.startsWith("Proxy"), QvStatus::eYes);
    EXPECT_EQ(text.startsWith(""), QvStatus::eYes);
    EXPECT_EQ(text.startsWith("proxy"), QvStatus::eNo);
    EXPECT_EQ(text.startsWith("Proxy-Authenticate: Basic"), QvStatus::eNo);
    EXPECT_EQ(text.startsWith(nullptr), QvError::eNullPointer);
}

TEST(QvNarrowStringBaseTest, SecureFlagTravelsWithTheText)
{
    QvUTF8String secret("pw");
    secret.setSecure(true);

    QvUTF8String grown("user:");
    // Appending a secure text makes the result secure, and later plain appends keep it so.
    grown += secret; // grows and becomes secure
    EXPECT_TRUE(grown.isSecure());
    grown += "more";
    EXPECT_TRUE(grown.isSecure());
    EXPECT_EQ(textOf(grown), "user:pwmore");

    const QvUTF8String copy(secret);
    EXPECT_TRUE(copy.isSecure());
    QvAsciiString assigned;
    assigned = secret;
    EXPECT_TRUE(assigned.isSecure());
    // Assigning a plain string clears the flag.
    assigned = QvAsciiString("plain");
    EXPECT_FALSE(assigned.isSecure());

    QvString wide(u"p\u00E4ss");
    wide.setSecure(true);
    QvUTF8String converted;
    // Converting from secure wide text keeps the flag, and ä becomes the two bytes C3 A4.
    ASSERT_TRUE(converted.assign(wide).succeeded());
    EXPECT_TRUE(converted.isSecure());
    EXPECT_EQ(textOf(converted), "p\xC3\xA4ss");
}

TEST(QvNarrowStringBaseTest, AssignFromWideTextConvertsToUTF8ForBothKinds)
{
    const QvString wide(u"a\u00E9\xD83D\xDE00\xD83D");
    QvUTF8String utf8;
    QvAsciiString ansi;
    ASSERT_TRUE(utf8.assign(wide).succeeded());
    ASSERT_TRUE(ansi.assign(wide).succeeded());
    // The surrogate pair becomes 4 bytes and the lone high surrogate becomes the 3-byte
    // replacement character: 1 + 2 + 4 + 3 = 10 bytes.
    const std::string expected = "a\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD";
    EXPECT_EQ(textOf(utf8), expected);
    EXPECT_EQ(textOf(ansi), expected); // the ANSI code page is UTF-8 here
    EXPECT_EQ(utf8.getNumChars(), 5);  // UTF-16 units
    EXPECT_EQ(ansi.getNumChars(), 10); // bytes

    // A null wide pointer is refused and leaves the text as it was.
    EXPECT_EQ(utf8.assignWide(nullptr).getCode(), QvError::eNullPointer);
    EXPECT_EQ(textOf(utf8), expected);
}

} // namespace

} // namespace qv_narrow_string_base_test

