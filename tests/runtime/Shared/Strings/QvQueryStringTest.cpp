/*
 * Checks QvQueryString: update() splits a text on "&" into name/value pairs, can decode them, and
 * logs each pair that has no "=" instead of storing it. getValue() looks up a name, operator[]
 * sets an entry, remove() deletes one, and encode() joins the entries back into one text. The
 * valueOf helper turns a failed lookup into a marker, so a missing name and an empty value can be
 * told apart.
 */
#include "runtime/Shared/Strings/QvQueryString.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/QvTestLog.h"

namespace {

std::u16string valueOf(const QvQueryString& query, const QvChar* name)
{
    QvString value(u"unset");
    // The "unset" start value and the "<absent>" marker keep a failed lookup apart from a name
    // whose value is empty, as "d=" gives.
    if (query.getValue(QvString(name), value).failed()) return u"<absent>";
    return std::u16string(value.getText());
}

TEST(QvQueryStringTest, UpdateKeepsTheLastValueAndSkipsPairsWithoutEquals)
{
    QvQueryString query;
    EXPECT_EQ(query.isEmpty(), QvStatus::eYes);
    // Created before update() so that it records the messages update() logs.
    QvTestLog log;
    // Trace: "a=1" and "a=3" share a name, so the later value replaces the earlier one. "junk" and
    // the empty piece between "&&" have no "=", so each is logged and skipped.
    query.update(QvString(u"a=1&b=2&a=3&junk&&c=x=y&d="), false);

    EXPECT_EQ(valueOf(query, u"a"), u"3");
    EXPECT_EQ(valueOf(query, u"b"), u"2");
    EXPECT_EQ(valueOf(query, u"c"), u"x=y"); // the value is everything after the first "="
    EXPECT_EQ(valueOf(query, u"d"), u"");
    EXPECT_EQ(valueOf(query, u"junk"), u"<absent>");
    EXPECT_EQ(query.isEmpty(), QvStatus::eNo);

    ASSERT_EQ(log.records().size(), 2u); // "junk" and the empty pair
    EXPECT_EQ(log.records()[0].level, 0);
    EXPECT_EQ(log.records()[0].message,
              u"QvQueryString::update() - Search for = in query key-value pair failed (junk)");
    EXPECT_EQ(log.records()[1].message, u"QvQueryString::update() - Search for = in query key-value pair failed ()");
}

TEST(QvQueryStringTest, UpdateDecodesNamesAndValues)
{
    QvQueryString query;
    // With decoding on, "+" becomes a space and %-escapes are read as UTF-8 bytes, in names as
    // well as values. The raw query below shows that false leaves escapes as they are.
    query.update(QvString(u"user+name=J%c3%b6rg&path=%2Ftmp%2Fa+b"), true);
    EXPECT_EQ(valueOf(query, u"user name"), u"J\u00F6rg");
    EXPECT_EQ(valueOf(query, u"path"), u"/tmp/a b");

    QvQueryString raw;
    raw.update(QvString(u"path=%2Ftmp"), false);
    EXPECT_EQ(valueOf(raw, u"path"), u"%2Ftmp");
}

TEST(QvQueryStringTest, EncodeJoinsPairsInNameOrder)
{
    QvQueryString query;
    query[QvString(u"b")] = u"2";
    query[QvString(u"a")] = u"1";
    // Entries come out sorted by name, not in the order they were set.
    EXPECT_EQ(std::u16string(query.encode(false).getText()), u"a=1&b=2");

    // encode() writes nothing for a name whose value is empty.
    query[QvString(u"b")] = u"";
    EXPECT_EQ(std::u16string(query.encode(false).getText()), u"a=1&"); // the separator of a=1 stays

    query[QvString(u"b")] = u"x y&z";
    query[QvString(u"c d")] = u"\u00E9";
    // Encoding writes a space as %20 rather than "+", escapes "&" so it cannot split a pair, and
    // writes non-ASCII as escaped UTF-8 bytes.
    EXPECT_EQ(std::u16string(query.encode(true).getText()), u"a=1&b=x%20y%26z&c%20d=%c3%a9");

    query.remove(QvString(u"a"));
    // Removing a name that is not present is accepted; the output shows that only "a" went.
    query.remove(QvString(u"missing"));
    EXPECT_EQ(std::u16string(query.encode(false).getText()), u"b=x y&z&c d=\u00E9");

    QvQueryString empty;
    // No entries give an empty text with no separator.
    EXPECT_EQ(empty.encode(true).getLength(), 0u);
}

} // namespace
