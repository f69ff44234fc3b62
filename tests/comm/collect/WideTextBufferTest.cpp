/*
 * Checks WideTextBuffer, which appends printf-style formatted UTF-16 text into memory taken from a
 * QvMemStore. An optional byte limit cuts the text mid-line and keeps it terminated. With no limit
 * the store grows until the text fits, and a null format or a null store changes nothing.
 */
#include "comm/collect/WideTextBuffer.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/Shared/Memory/QvMemStore.h"

namespace {

using comm::collect::WideTextBuffer;

std::u16string bufferText(const WideTextBuffer& buffer)
{
    return std::u16string(buffer.text(), buffer.length());
}

void appendNumberedLines(WideTextBuffer& buffer, int count)
{
    for (int line = 0; line < count; ++line) buffer.appendFormat(u"line %02d of the dump\n", line);
}

TEST(WideTextBuffer, LimitKeepsFirstLinesWholeAndCutsTheLineThatReachesIt)
{
    QvMemStore store;
    // Each line is 20 characters; 100 bytes leave room for 49 characters.
    WideTextBuffer buffer(&store, 100);
    appendNumberedLines(buffer, 5);

    EXPECT_EQ(u"line 00 of the dump\nline 01 of the dump\nline 02 o", bufferText(buffer))
        << "first two lines whole, the third cut, the rest ignored";
    // The text holds 20 + 20 + 9 = 49 characters, with the third line cut after 9.
    EXPECT_EQ(49u, buffer.length());
    EXPECT_EQ(0u, buffer.room());
    EXPECT_EQ(0, buffer.text()[buffer.length()]) << "the text stays terminated";
}

TEST(WideTextBuffer, WithoutLimitGrowsUntilTheWholeDumpFits)
{
    QvMemStore store;
    WideTextBuffer buffer(&store);
    appendNumberedLines(buffer, 100);

    ASSERT_EQ(2000u, buffer.length());
    const std::u16string text = bufferText(buffer);
    EXPECT_EQ(u"line 00 of the dump\n", text.substr(0, 20));
    EXPECT_EQ(u"line 99 of the dump\n", text.substr(1980));
    EXPECT_EQ(0, buffer.text()[buffer.length()]);
    // getSize reports two bytes for each of the 2000 characters, with the terminator not counted.
    EXPECT_EQ(4000u, store.getSize());
}

TEST(WideTextBuffer, LimitAboveTheStoreCapacityGrowsTheStoreUpToTheLimit)
{
    QvMemStore store(8);
    WideTextBuffer buffer(&store, 64);
    buffer.appendFormat(u"%s", u"abcdefghijklmnopqrstuvwxyz0123456789");

    // The store starts at 8 bytes and grows, but its capacity stays at or under the 64-byte limit.
    EXPECT_EQ(u"abcdefghijklmnopqrstuvwxyz01234", bufferText(buffer))
        << "(64 - 2) / 2 characters fit under the limit";
    EXPECT_LE(store.getCapacity(), 64u);
}

TEST(WideTextBuffer, NullFormatOrNoStoreLeavesTheTextUnchanged)
{
    QvMemStore store;
    WideTextBuffer buffer(&store);
    buffer.appendFormat(u"%d", 42);
    buffer.appendFormat(nullptr);
    buffer.appendFormat(u"");
    EXPECT_EQ(u"42", bufferText(buffer));

    // Even without a store, the buffer gives a readable, terminated empty text and reports no
    // room.
    WideTextBuffer detached(nullptr);
    detached.appendFormat(u"ignored");
    EXPECT_EQ(0u, detached.length());
    EXPECT_EQ(0u, detached.room());
    EXPECT_EQ(0, detached.text()[0]);
}

TEST(WideTextBuffer, FormatsWithTheRuntimeMeanings)
{
    QvMemStore store;
    WideTextBuffer buffer(&store);
    // %s takes a UTF-16 string, and %I64d takes a 64-bit integer, here 2^40 = 1099511627776. %.*g
    // reads its precision, 4, from the arguments, giving 1.414.
    buffer.appendFormat(u"%s=%I64d %.*g", u"sum", static_cast<int64>(1) << 40, 4, 1.41421356);
    EXPECT_EQ(u"sum=1099511627776 1.414", bufferText(buffer));
}

} // namespace
