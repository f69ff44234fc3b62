/*
 * Checks the exact bytes the qvxml writer produces: the 4-byte big-endian length, the optional
 * head, the text form of each value kind, escaping of names and texts, and text that runs across
 * the writer's internal chunks. Most cases fill a container, save it without head through saveText
 * and compare with memberDocument. The remaining tests drive QvXMLArchive::save with a QvMemWriter
 * directly. These check the length prefix, the trailing zero byte and saving inside an existing
 * block. They also check the errors for non-finite doubles, an unattached or limited writer and an
 * allocator with no budget.
 */
#include "runtime/Shared/Container/QvXMLArchive.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/Shared/Container/CArray.h"
#include "runtime/Shared/Container/CBinaryValue.h"
#include "runtime/Shared/Container/CDoubleValue.h"
#include "runtime/Shared/Container/CValueFactory.h"
#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Container/QvXMLText.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/Strings/QvString.h"
#include "tests/runtime/Shared/Container/ContainerTestSupport.h"
#include "tests/support/WideText.h"

using namespace container::value;
using containertest::saveText;

namespace qv_xml_archive_writer_test {
namespace {

// The head written when frame document is on: the XML declaration, then the opening tag of the
// qvxml root, which closes after the struct.
const std::string kHead = "<?xml version=\"1.0\"?><qvxml>";

// The document of a container holding only the value, without the head.
std::string memberDocument(const std::string& name, const std::string& value)
{
    // Name and value are inserted as given, so callers pass text that is already escaped.
    return "<struct><member><name>" + name + "</name><value>" + value + "</value></member></struct>";
}

// Builds a CDoubleValue holder and stores it, so any double, NaN and infinities included, can be
// placed in a container.
void setDouble(QvContainer& container, const QvChar* name, double value)
{
    QvAllocated<ISerializable> holder = createValue(CDoubleValue::kKindIndex, nullptr);
    static_cast<CDoubleValue&>(*holder).getValue() = value;
    ASSERT_TRUE(container.setValue(name, *holder).succeeded());
}

void setBlock(QvContainer& container, const QvChar* name, const std::vector<uint8>& bytes)
{
    QvAllocated<ISerializable> holder = createValue(CBinaryValue::kKindIndex, nullptr);
    // An empty vector leaves the block as created instead of calling setData with no bytes.
    if (!bytes.empty()) {
        ASSERT_TRUE(static_cast<CBinaryValue&>(*holder).getValue().setData(bytes.data(), bytes.size()).succeeded());
    }
    ASSERT_TRUE(container.setValue(name, *holder).succeeded());
}

} // namespace

TEST(QvXMLArchiveWriterTest, EmptyContainerWithAndWithoutHead)
{
    const QvContainer container;
    QvMemBlock block;
    QvMemWriter writer(block);
    QvXMLArchive archive(container.getAllocator());
    archive.setFrameDocument(true);
    ASSERT_EQ(archive.save(container, writer), QvError::eNoError);

    // With the head, the text is 21 + 7 + 17 + 8 = 53 bytes, behind a big-endian length 0x35 = 53
    // and with no trailing byte: 57 bytes in all.
    const std::string expected = "<?xml version=\"1.0\"?><qvxml><struct></struct></qvxml>";
    ASSERT_EQ(expected.size(), 53U);
    ASSERT_EQ(block.getSize(), 57U);
    const std::string stored(reinterpret_cast<const char*>(block.getData()), block.getSize());
    EXPECT_EQ(stored, std::string("\x00\x00\x00\x35", 4) + expected);
    EXPECT_EQ(writer.getPosition(), 57U);

    QvMemBlock bare;
    QvMemWriter bareWriter(bare);
    // A null allocator is accepted. Framing is off unless set, so only the struct is written.
    QvXMLArchive bareArchive(nullptr);
    ASSERT_EQ(bareArchive.save(container, bareWriter), QvError::eNoError);
    const std::string bareStored(reinterpret_cast<const char*>(bare.getData()), bare.getSize());
    // Without the head, the length 0x12 = 18 counts the 17 characters of "<struct></struct>" plus
    // a trailing zero byte, which is stored too.
    EXPECT_EQ(bareStored, std::string("\x00\x00\x00\x12<struct></struct>\x00", 4 + 18));
}

TEST(QvXMLArchiveWriterTest, ExampleDocument)
{
    QvContainer container;
    ASSERT_TRUE(container.setInt32(u"Port", 443).succeeded());
    ASSERT_TRUE(container.setString(u"Note", QvString(u"a<b")).succeeded());
    // Note comes before Port although Port was set first, and "<" in the text becomes &lt;.
    EXPECT_EQ(saveText(container, true), kHead +
                                             "<struct><member><name>Note</name><value><string>a&lt;b</string></value>"
                                             "</member><member><name>Port</name><value><int>443</int></value>"
                                             "</member></struct></qvxml>");
}

TEST(QvXMLArchiveWriterTest, ValueForms)
{
    // Each case fills member "v" and gives the expected text inside its <value>.
    struct Case
    {
        const char* description;
        void (*fill)(QvContainer&);
        std::string value;
    };
    // Tab, newline and carriage return are written as numeric references and the five XML specials
    // as named ones, while other control and non-ASCII characters pass through. A result is
    // written as an <int> code and a <string> message. Doubles get 17 significant digits in %g
    // style with at least three exponent digits: 0.1 gives 0.10000000000000001 and 1e20 gives
    // 1e+020.
    const Case cases[] = {
        {"escapes", [](QvContainer& c) { ASSERT_TRUE(c.setString(u"v", QvString(u"\t\n\r\"&'<>")).succeeded()); },
         "<string>&#9;&#10;&#13;&quot;&amp;&apos;&lt;&gt;</string>"},
        {"other characters unchanged",
         [](QvContainer& c) { ASSERT_TRUE(c.setString(u"v", QvString(u"\x01 \u00e9;#")).succeeded()); },
         "<string>\x01 \u00e9;#</string>"},
        {"empty string", [](QvContainer& c) { ASSERT_TRUE(c.setString(u"v", QvString()).succeeded()); },
         "<string></string>"},
        {"one byte", [](QvContainer& c) { setBlock(c, u"v", {0xFB}); }, "<base64>+w==</base64>"},
        {"two bytes",
         [](QvContainer& c) {
             // Two bytes, 16 bits, give three Base64 characters and one '='; the single byte 0xFB
             // above gives "+w==".
             setBlock(c, u"v", {0xFB, 0xFF});
         },
         "<base64>+/8=</base64>"},
        {"three bytes",
         [](QvContainer& c) {
             // Three bytes fill one Base64 group exactly, so "abc" becomes YWJj with no padding.
             setBlock(c, u"v", {'a', 'b', 'c'});
         },
         "<base64>YWJj</base64>"},
        {"no bytes", [](QvContainer& c) { setBlock(c, u"v", {}); }, "<base64></base64>"},
        {"result",
         [](QvContainer& c) { ASSERT_TRUE(c.setResult(u"v", QvResult(6, QvError::eNotFound, u"x")).succeeded()); },
         "<qvresult><int>2008</int><string>x</string></qvresult>"},
        {"booleans",
         [](QvContainer& c) {
             // The bool array is built through createValue and its CArray<bool> holder, and each
             // boolean is written as 1 or 0 inside its own <value>.
             QvAllocated<ISerializable> holder = createValue(CArray<bool>::kKindIndex, nullptr);
             for (const bool value : {true, false, true})
                 ASSERT_TRUE(static_cast<CArray<bool>&>(*holder).getValue().append(value));
             ASSERT_TRUE(c.setValue(u"v", *holder).succeeded());
         },
         "<array><type>boolean</type><data><value><boolean>1</boolean></value><value><boolean>0</boolean></value>"
         "<value><boolean>1</boolean></value></data></array>"},
        {"int32 extremes",
         [](QvContainer& c) {
             // The lowest int32 is written with its sign, 11 characters.
             ASSERT_TRUE(c.setInt32Array(u"v", {std::numeric_limits<int32>::min(), 0}).succeeded());
         },
         "<array><type>int</type><data><value><int>-2147483648</int></value><value><int>0</int></value></data>"
         "</array>"},
        {"int64", [](QvContainer& c) { ASSERT_TRUE(c.setInt64(u"v", std::numeric_limits<int64>::min()).succeeded()); },
         "<long>-9223372036854775808</long>"},
        {"nested container",
         [](QvContainer& c) {
             QvContainer inner;
             ASSERT_TRUE(inner.setBoolean(u"b", false).succeeded());
             // The second element is an empty container, written as <struct></struct> inside its
             // <value>.
             ASSERT_TRUE(c.setContainerArray(u"v", {inner, QvContainer()}).succeeded());
         },
         "<array><type>struct</type><data><value><struct><member><name>b</name><value><boolean>0</boolean></value>"
         "</member></struct></value><value><struct></struct></value></data></array>"},
        {"double one", [](QvContainer& c) { setDouble(c, u"v", 1.0); }, "<double>1</double>"},
        {"double tenth", [](QvContainer& c) { setDouble(c, u"v", 0.1); }, "<double>0.10000000000000001</double>"},
        {"double large", [](QvContainer& c) { setDouble(c, u"v", 1e20); }, "<double>1e+020</double>"},
        {"double small", [](QvContainer& c) { setDouble(c, u"v", -2.5e-7); },
         "<double>-2.4999999999999999e-007</double>"},
        {"double max", [](QvContainer& c) { setDouble(c, u"v", std::numeric_limits<double>::max()); },
         "<double>1.7976931348623157e+308</double>"},
    };
    // A fresh container per case, so its one member is the whole document.
    for (const Case& test : cases) {
        QvContainer container;
        test.fill(container);
        EXPECT_EQ(saveText(container, false), memberDocument("v", test.value)) << test.description;
    }
}

TEST(QvXMLArchiveWriterTest, MemberNamesAreEscaped)
{
    QvContainer container;
    // Names are escaped like string texts: &, <, >, double and single quote each get a named
    // reference.
    ASSERT_TRUE(container.setInt32(u"a<b&c>\"d'", 1).succeeded());
    EXPECT_EQ(saveText(container, false), memberDocument("a&lt;b&amp;c&gt;&quot;d&apos;", "<int>1</int>"));
}

TEST(QvXMLArchiveWriterTest, NonFiniteDoublesAreRefused)
{
    // Infinities and NaN have no qvxml text.
    for (const double value : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()}) {
        QvContainer container;
        setDouble(container, u"v", value);
        QvMemBlock block;
        QvMemWriter writer(block);
        QvXMLArchive archive(container.getAllocator());
        // Refusal happens before anything reaches the block, so not even the length prefix is
        // written.
        EXPECT_EQ(archive.save(container, writer), QvError::eBadFormat) << value;
        EXPECT_EQ(block.getSize(), 0U);
        EXPECT_EQ(archive.getResult().getCode(), QvError::eBadFormat);
        // The stored result carries the code with an empty message.
        EXPECT_EQ(archive.getResult().getMessage()[0], 0);
    }
}

TEST(QvXMLArchiveWriterTest, LongTextsCrossChunksIntact)
{
    // 5000 characters, and a surrogate pair placed on every unit position around
    // the first chunk boundary (the text starts after "<struct>...<string>").
    std::u16string text;
    // Letters A to Z repeating, each one UTF-16 unit and one UTF-8 byte.
    for (int index = 0; index < 5000; ++index) text.push_back(static_cast<QvChar>(u'A' + index % 26));
    const std::string prefix = "<struct><member><name>v</name><value><string>";
    // prefix.size() is 45, so the loop covers offsets 1943 to 1946, from two before to one past
    // 1990 - 45.
    for (std::size_t boundary = 1990 - prefix.size() - 2; boundary <= 1990 - prefix.size() + 1; ++boundary) {
        std::u16string withPair = text;
        // Two letters are replaced by the two surrogate units, keeping the length at 5000 with the
        // pair at boundary and boundary + 1.
        withPair.replace(boundary, 2, u"\U0001F600");
        QvContainer container;
        ASSERT_TRUE(container.setString(u"v", QvString(withPair.c_str())).succeeded());

        const std::string document = saveText(container, false);
        std::string expected = qvtest::utf8(withPair.c_str());
        // Makes sure the expected text holds the pair as one four-byte UTF-8 sequence.
        ASSERT_NE(expected.find("\xF0\x9F\x98\x80"), std::string::npos);
        const std::string wanted = memberDocument("v", "<string>" + expected + "</string>");
        // The first differing byte is found only for the failure message.
        const auto [differs, unused] = std::mismatch(document.begin(), document.end(), wanted.begin(), wanted.end());
        EXPECT_TRUE(document == wanted) << "pair at " << boundary << ": first difference at byte "
                                        << (differs - document.begin()) << " of " << document.size();
    }
}

TEST(QvXMLArchiveWriterTest, EscapesAmongLongRunsCrossChunksIntact)
{
    // Runs of plain characters of every length up to 40 between escaped ones,
    // so that runs and escapes end on each position around the chunk boundaries.
    const std::u16string escaped = u"\t\n\r\"&'<>";
    std::u16string text;
    std::string expected;
    // run cycles from 0 to 40. Each run of p's is followed by escaped[run % 8], until the text
    // reaches 6000 units; for example, run 9 gives nine p's then a newline.
    for (int run = 0; text.size() < 6000; run = (run + 1) % 41) {
        text.append(static_cast<std::size_t>(run), u'p');
        expected.append(static_cast<std::size_t>(run), 'p');
        const QvChar character = escaped[static_cast<std::size_t>(run) % escaped.size()];
        text.push_back(character);
        // Expected escapes come from escapeOf itself, so this test checks chunking, not the
        // spelling of escapes.
        expected += qvtest::utf8(QvXMLText::escapeOf(character));
    }
    QvContainer container;
    ASSERT_TRUE(container.setString(u"v", QvString(text.c_str())).succeeded());
    EXPECT_EQ(saveText(container, false), memberDocument("v", "<string>" + expected + "</string>"));
}

TEST(QvXMLArchiveWriterTest, EachCharacterAmongPlainOnesIsEscapedOrKeptWhereverItStands)
{
    // Escaped characters, plain ones below 64, and characters whose low byte is
    // an escaped one or zero, at every place of a run taken many units at once.
    struct Case
    {
        QvChar character;
        std::string written;
    };
    // U+0126, U+013C, U+0100 and U+0A0A have low bytes 0x26 '&', 0x3C '<', 0x00 and 0x0A. They
    // must still come out as plain two- or three-byte UTF-8 and never as escapes or an end.
    const Case cases[] = {
        {u'&', "&amp;"},      {u'<', "&lt;"},       {u'\t', qvtest::utf8(QvXMLText::escapeOf(u'\t'))},
        {u'"', qvtest::utf8(QvXMLText::escapeOf(u'"'))}, {u' ', " "}, {u'9', "9"},
        {u'\u0126', "\xC4\xA6"}, {u'\u013C', "\xC4\xBC"}, {u'\u0100', "\xC4\x80"}, {u'\u0A0A', "\xE0\xA8\x8A"},
    };
    for (const Case& c : cases) {
        // Places 0 to 19 of a 23-unit text of p's; the last three units always stay 'p'.
        for (std::size_t place = 0; place < 20; ++place) {
            std::u16string text(23, u'p');
            text[place] = c.character;
            std::string expected(23, 'p');
            expected.replace(place, 1, c.written);
            SCOPED_TRACE(testing::Message() << "character " << std::hex << static_cast<int>(c.character) << std::dec << " at " << place);
            QvContainer container;
            ASSERT_TRUE(container.setString(u"v", QvString(text.c_str())).succeeded());
            EXPECT_EQ(saveText(container, false), memberDocument("v", "<string>" + expected + "</string>"));
        }
    }
}

TEST(QvXMLArchiveWriterTest, SavingInsideABlockCutsItAfterTheDocument)
{
    QvContainer container;
    ASSERT_TRUE(container.setInt32(u"n", 7).succeeded());
    const std::string document = memberDocument("n", "<int>7</int>");

    // 200 bytes of 0xEE, so the bytes save leaves alone stay recognizable.
    QvMemStore store;
    QvMemWriter filler(store);
    const std::vector<uint8> old(200, 0xEE);
    ASSERT_EQ(filler.writeBytes(old.data(), static_cast<uint32>(old.size())), QvError::eNoError);

    QvMemWriter writer(store);
    // Saving starts at offset 10, and the first ten old bytes must survive.
    ASSERT_EQ(writer.setPosition(10), QvError::eNoError);
    QvXMLArchive archive(container.getAllocator());
    ASSERT_EQ(archive.save(container, writer), QvError::eNoError);

    // Ten old bytes, the 4-byte length, the document and its zero byte. The store ends there, so
    // the rest of the 200 old bytes are cut off.
    const uint32 end = 10 + 4 + static_cast<uint32>(document.size()) + 1;
    EXPECT_EQ(store.getSize(), end);
    EXPECT_EQ(writer.getPosition(), end);
    const std::string stored(reinterpret_cast<const char*>(store.getData()), store.getSize());
    EXPECT_EQ(stored.substr(0, 10), std::string(10, '\xEE'));
    // Offset 14 skips the ten old bytes and the length prefix.
    EXPECT_EQ(stored.substr(14), document + std::string(1, '\0'));
}

TEST(QvXMLArchiveWriterTest, WriterFailuresAreAnswered)
{
    QvContainer container;
    ASSERT_TRUE(container.setInt32(u"n", 7).succeeded());
    QvXMLArchive archive(container.getAllocator());

    // A writer with no target makes save return eNotInitialized.
    QvMemWriter unattached;
    EXPECT_EQ(archive.save(container, unattached), QvError::eNotInitialized);

    QvMemBlock block;
    // The writer built with (block, 0, 16) cannot take the whole output: save returns eEnd and
    // leaves its position at 0.
    QvMemWriter limited(block, 0, 16);
    EXPECT_EQ(archive.save(container, limited), QvError::eEnd);
    EXPECT_EQ(limited.getPosition(), 0U);

    // With a budget of 0, save fails with eNoMemory, writes nothing and leaves no allocation live.
    containertest::BudgetAllocator allocator(0);
    QvXMLArchive starved(&allocator);
    QvMemBlock target;
    QvMemWriter writer(target);
    EXPECT_EQ(starved.save(container, writer), QvError::eNoMemory);
    EXPECT_EQ(target.getSize(), 0U);
    EXPECT_EQ(allocator.liveAllocations(), 0);
}

} // namespace qv_xml_archive_writer_test

