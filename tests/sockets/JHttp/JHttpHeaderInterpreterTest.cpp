/*
 * Tests the header interpreter, a view over a JHttpHeaderList that the caller owns, so every
 * change made through it shows in that list. The tests check lookup that ignores case, that set
 * folds duplicates into the first entry, the results of getContentLength, and how headers are
 * written as UTF-8 lines.
 */
#include "sockets/JHttp/JHttpHeaderInterpreter.h"

#include <gtest/gtest.h>

#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace sockets::jhttp {
namespace {

TEST(JHttpHeaderInterpreterTest, NamesCompareWithoutCaseAndSetFoldsDuplicates)
{
    JHttpHeaderList list{{u"Accept", u"a"}, {u"X-One", u"1"}, {u"ACCEPT", u"b"}, {u"accept", u"c"}};
    JHttpHeaderInterpreter headers(list);
    QvString value;
    // get returns the first match in list order, here "a".
    ASSERT_TRUE(headers.get(u"aCCept", value));
    EXPECT_TRUE(value == u"a");
    std::vector<QvString> all{u"stale"};
    // getAll drops the "stale" entry first and returns all three Accept values in list order.
    ASSERT_TRUE(headers.getAll(u"accept", all));
    ASSERT_EQ(3u, all.size());
    EXPECT_TRUE(all[2] == u"c");

    // set keeps the first match with its own spelling of the name, replaces its value and removes
    // the other matches, so four entries become two.
    headers.set(u"accept", u"Mixed Case Value");
    ASSERT_EQ(2u, list.size());
    EXPECT_TRUE(list[0].first == u"Accept");
    EXPECT_TRUE(list[0].second == u"Mixed Case Value");

    headers.add(u"X-One", u"2");
    headers.set(u"X-New", u"n");
    EXPECT_EQ(4u, list.size());
    EXPECT_TRUE(list.back().first == u"X-New");
    headers.remove(u"x-one");
    EXPECT_EQ(2u, list.size());
    // On a miss, get empties the value and getAll empties the vector.
    EXPECT_FALSE(headers.get(u"X-One", value));
    EXPECT_TRUE(value == u"");
    EXPECT_FALSE(headers.getAll(u"X-One", all));
    EXPECT_TRUE(all.empty());
}

TEST(JHttpHeaderInterpreterTest, ContentLengthOutcomes)
{
    struct Case
    {
        const char16_t* value;
        int32 code;
        int32 length;
    };
    // length starts at -7 so the cases show it stays unchanged when the header is missing or bad;
    // a negative number counts as bad format.
    const Case cases[] = {
        {nullptr, QvError::eNotFound, -7},
        {u"1234", QvError::eNoError, 1234},
        {u"0", QvError::eNoError, 0},
        {u"-5", QvError::eBadFormat, -7},
        {u"abc", QvError::eBadFormat, -7},
    };
    for (const Case& c : cases) {
        JHttpHeaderList list{{u"Other", u"1"}};
        if (c.value != nullptr) list.emplace_back(u"content-length", c.value);
        int32 length = -7;
        EXPECT_EQ(c.code, JHttpHeaderInterpreter(list).getContentLength(length).getCode());
        EXPECT_EQ(c.length, length);
    }
}

TEST(JHttpHeaderInterpreterTest, WritesEveryHeaderInOrderAsUtf8)
{
    JHttpHeaderList list{{u"Host", u"h\u00e9"}, {u"X-A", u" v "}};
    auto store = std::make_shared<QvMemStore>();
    QvMemWriter writer(store);
    ASSERT_TRUE(JHttpHeaderInterpreter(list).write(writer).succeeded());
    const std::string written(reinterpret_cast<const char*>(store->getData()), store->getSize());
    // Each header becomes "name: value\r\n" with the value's blanks kept, and é is written as the
    // UTF-8 bytes C3 A9; no blank line ends the block.
    EXPECT_EQ("Host: h\xc3\xa9\r\nX-A:  v \r\n", written);
}

} // namespace
} // namespace sockets::jhttp
