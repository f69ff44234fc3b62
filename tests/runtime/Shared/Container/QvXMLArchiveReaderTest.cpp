/*
 * Tests how QvXMLArchive loads qvxml text into a container, mostly through one table of documents.
 * Each case is loaded with loadText into a container that already holds the int member "old". The
 * outcome is judged three ways: by the result code, by the container as saveText writes it back
 * without the head, and by whether the message is empty or starts with "Error returned at ". Small
 * helpers build the documents from raw member and struct pieces. Separate tests check escaped text
 * surviving a round trip, the nesting limit, a block too short for its document, and loading
 * consecutive documents from one reader.
 */
#include "runtime/Shared/Container/QvXMLArchive.h"

#include <string>

#include <gtest/gtest.h>

#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/Strings/QvString.h"
#include "tests/runtime/Shared/Container/ContainerTestSupport.h"
#include "tests/support/WideText.h"

using containertest::loadText;
using containertest::saveText;

namespace qv_xml_archive_reader_test {
namespace {

// The cases show that this declaration and the root start are optional before the struct.
const std::string kHead = "<?xml version=\"1.0\"?><qvxml>";

// Name and value go in without escaping, so a case can supply escaped, empty or malformed text as
// it stands.
std::string member(const std::string& name, const std::string& value)
{
    return "<member><name>" + name + "</name><value>" + value + "</value></member>";
}

std::string structOf(const std::string& members)
{
    return "<struct>" + members + "</struct>";
}

std::string intMember(const std::string& name, const std::string& text)
{
    return member(name, "<int>" + text + "</int>");
}

// Structs nested `levels` deep, the top one included.
std::string nestedDocument(int levels)
{
    std::string document;
    for (int level = 1; level < levels; ++level) document += "<struct><member><name>n</name><value>";
    document += "<struct></struct>";
    for (int level = 1; level < levels; ++level) document += "</value></member></struct>";
    return document;
}

// Every load starts from a container holding this, so that a failure which must
// leave the container as it was can be told from one that empties it.
const std::string kOld = structOf(intMember("old", "0"));
// What the writer puts out for a container left with no members.
const std::string kEmpty = "<struct></struct>";

// None requires an empty message. ErrorReturned requires one that starts with "Error returned at
// ".
enum class Message { None, ErrorReturned };

struct Case
{
    const char* description;
    std::string document;
    int32 code;
    // The container afterwards, as the writer puts it (without the head).
    std::string members;
    Message message = Message::None;
};

} // namespace

TEST(QvXMLArchiveReaderTest, Documents)
{
    const int32 ok = QvError::eNoError;
    const int32 bad = QvError::eBadFormat;
    const Message returned = Message::ErrorReturned;
    const std::string one = structOf(intMember("n", "1"));
    // 2 + 48 = 50 characters with the value 1. The 51-character case adds one more zero and is
    // refused even though its value is the same.
    const std::string fifty = "1." + std::string(48, '0');

    // Reading across the table: failures before the struct is entered (text before it, an empty
    // document, another version, an odd first tag) leave kOld. Failures inside the top struct keep
    // the members read before the bad one, as in "type text ints", where "a" survives but "c" is
    // never read. A failure inside a nested container empties the top. Sixty-four levels of
    // nesting load, but sixty-five are refused.
    const Case cases[] = {
        // Framing
        {"head and root", kHead + one + "</qvxml>", ok, one},
        {"no head", one, ok, one},
        {"declaration only", "<?xml version=\"1.0\"?>" + one, ok, one},
        {"root end missing, text after the struct", kHead + one + "garbage<", ok, one},
        {"line break inside struct", "<struct>\n" + intMember("n", "1") + "</struct>", bad, kEmpty, returned},
        {"text before the struct", "x" + one, bad, kOld, returned},
        {"empty document", "", bad, kOld, returned},
        {"declaration with another version", "<?xml version=\"1.1\"?>" + one, bad, kOld},
        {"struct not closed", "<struct>" + intMember("n", "1"), bad, kEmpty, returned},
        {"member not closed", "<struct><member><name>n</name><value><int>1</int></value></struct>", bad, kEmpty,
         returned},
        // Tags
        {"unknown tag", structOf(member("n", "<float>1</float>")), bad, kEmpty},
        {"upper-case tag", "<Struct></Struct>", bad, kOld},
        {"blank in tag", "<struct ></struct>", bad, kOld},
        {"attribute", structOf(member("n", "<int a=\"1\">1</int>")), bad, kEmpty},
        {"wrong closing tag of a scalar", structOf(member("n", "<int>5</long>")), ok, structOf(intMember("n", "5"))},
        {"known tag that no read takes", structOf("<apiVersion>1</apiVersion>"), bad, kEmpty, returned},
        {"member tag as a value", structOf(member("n", "<member>")), bad, kEmpty, returned},
        // Names
        {"empty name", structOf(member("", "<int>1</int>")), bad, kEmpty, returned},
        {"escaped name", structOf(intMember("a&lt;b&amp;c&gt;", "1")), ok,
         structOf(intMember("a&lt;b&amp;c&gt;", "1"))},
        {"duplicate names keep the first", structOf(intMember("n", "1") + intMember("n", "2")), ok,
         structOf(intMember("n", "1"))},
        // Integers
        {"plus then minus", structOf(intMember("n", "+-7")), ok, structOf(intMember("n", "-7"))},
        {"leading zeros", structOf(intMember("n", "+0007")), ok, structOf(intMember("n", "7"))},
        {"lone minus", structOf(intMember("n", "-")), bad, kEmpty, returned},
        {"trailing letter", structOf(intMember("n", "7a")), bad, kEmpty, returned},
        {"leading blank", structOf(intMember("n", " 7")), bad, kEmpty, returned},
        {"minus then plus", structOf(intMember("n", "-+7")), bad, kEmpty, returned},
        {"empty int", structOf(intMember("n", "")), bad, kEmpty, returned},
        {"int32 overflow", structOf(intMember("n", "2147483648")), bad, kEmpty, returned},
        {"int32 far overflow", structOf(intMember("n", "99999999999999999999")), bad, kEmpty, returned},
        {"int32 minimum", structOf(intMember("n", "-2147483648")), ok, structOf(intMember("n", "-2147483648"))},
        {"int64 maximum", structOf(member("n", "<long>9223372036854775807</long>")), ok,
         structOf(member("n", "<long>9223372036854775807</long>"))},
        {"int64 overflow", structOf(member("n", "<long>9223372036854775808</long>")), bad, kEmpty, returned},
        {"int64 minimum", structOf(member("n", "<long>-9223372036854775808</long>")), ok,
         structOf(member("n", "<long>-9223372036854775808</long>"))},
        // Booleans
        {"boolean 2", structOf(member("b", "<boolean>2</boolean>")), ok, structOf(member("b", "<boolean>1</boolean>"))},
        {"boolean true", structOf(member("b", "<boolean>true</boolean>")), bad, kEmpty, returned},
        // Doubles
        {"double leading blank", structOf(member("d", "<double> 1.5</double>")), ok,
         structOf(member("d", "<double>1.5</double>"))},
        {"double trailing blank", structOf(member("d", "<double>1.5 </double>")), bad, kEmpty, returned},
        {"double of 50 units", structOf(member("d", "<double>" + fifty + "</double>")), ok,
         structOf(member("d", "<double>1</double>"))},
        {"double of 51 units", structOf(member("d", "<double>" + fifty + "0</double>")), bad, kEmpty, returned},
        {"three-digit exponent", structOf(member("d", "<double>-1e+020</double>")), ok,
         structOf(member("d", "<double>-1e+020</double>"))},
        {"two-digit exponent", structOf(member("d", "<double>2.5E-07</double>")), ok,
         structOf(member("d", "<double>2.4999999999999999e-007</double>"))},
        {"infinity", structOf(member("d", "<double>inf</double>")), bad, kEmpty, returned},
        {"not a number", structOf(member("d", "<double>nan</double>")), bad, kEmpty, returned},
        {"out of range", structOf(member("d", "<double>1e400</double>")), bad, kEmpty, returned},
        {"hexadecimal", structOf(member("d", "<double>0x10</double>")), bad, kEmpty, returned},
        {"decimal comma", structOf(member("d", "<double>1,5</double>")), bad, kEmpty, returned},
        // Strings, blocks and results
        {"empty string", structOf(member("s", "<string></string>") + intMember("t", "1")), ok,
         structOf(member("s", "<string></string>") + intMember("t", "1"))},
        {"other & sequences stay", structOf(member("s", "<string>&foo;&#65;&amp</string>")), ok,
         structOf(member("s", "<string>&amp;foo;&amp;#65;&amp;amp</string>"))},
        {"escapes", structOf(member("s", "<string>&#9;&#10;&#13;&quot;&amp;&apos;&lt;&gt;</string>")), ok,
         structOf(member("s", "<string>&#9;&#10;&#13;&quot;&amp;&apos;&lt;&gt;</string>"))},
        {"empty block", structOf(member("b", "<base64></base64>")), ok, structOf(member("b", "<base64></base64>"))},
        {"block", structOf(member("b", "<base64>YWJj</base64>")), ok, structOf(member("b", "<base64>YWJj</base64>"))},
        {"result without message", structOf(member("r", "<qvresult><int>2014</int><string></string></qvresult>")), ok,
         structOf(member("r", "<qvresult><int>2014</int><string></string></qvresult>"))},
        {"result with bad code", structOf(member("r", "<qvresult><int>x</int><string></string></qvresult>")), bad,
         kEmpty, returned},
        // Arrays and sets
        {"type text str",
         structOf(member("a", "<array><type>str</type><data><value><string>x</string></value></data></array>")), ok,
         structOf(member("a", "<array><type>string</type><data><value><string>x</string></value></data></array>"))},
        {"set of ints",
         structOf(member(
             "s", "<set><type>int</type><data><value><int>2</int></value><value><int>2</int></value></data></set>")),
         ok,
         structOf(member(
             "s", "<set><type>int</type><data><value><int>2</int></value><value><int>2</int></value></data></set>"))},
        {"type text ints keeps the members before",
         structOf(intMember("a", "1") + member("b", "<array><type>ints</type><data></data></array>") +
                  intMember("c", "1")),
         bad, structOf(intMember("a", "1")), returned},
        {"type text float keeps the members before",
         structOf(intMember("a", "1") + member("b", "<array><type>float</type><data></data></array>")), bad,
         structOf(intMember("a", "1")), returned},
        {"type text float in a nested container empties the top",
         structOf(
             intMember("a", "1") +
             member("c", structOf(intMember("a", "1") + member("b", "<set><type>float</type><data></data></set>")))),
         bad, kEmpty, returned},
        {"element of another type",
         structOf(member("a", "<array><type>int</type><data><value><long>1</long></value></data></array>")), bad,
         kEmpty, returned},
        {"array without data", structOf(member("a", "<array><type>int</type></array>")), bad, kEmpty, returned},
        // Nesting
        {"64 levels", nestedDocument(64), ok, nestedDocument(64)},
        {"65 levels", nestedDocument(65), bad, kEmpty, returned},
    };

    // Every case starts from a fresh container holding "old" = 0, which is what kOld describes.
    for (const Case& test : cases) {
        QvContainer container;
        ASSERT_TRUE(container.setInt32(u"old", 0).succeeded());
        const QvResult result = loadText(test.document, container);
        EXPECT_EQ(result.getCode(), test.code) << test.description;
        // Writing without the head lets the result compare directly with the members column.
        EXPECT_EQ(saveText(container, false), test.members) << test.description;
        const std::string message = qvtest::message(result);
        if (test.message == Message::None)
            EXPECT_EQ(message, "") << test.description;
        else
            EXPECT_EQ(message.rfind("Error returned at ", 0), 0U) << test.description << ": " << message;
    }
}

// A message and a member name full of characters that need escaping must survive a save with the
// frame followed by a load.
TEST(QvXMLArchiveReaderTest, ResultMessagesAndNamesComeBackUnchanged)
{
    QvContainer written;
    ASSERT_TRUE(written.setResult(u"r", QvResult(QvError::eTimeout, u"late <&> \"'\t\r\n")).succeeded());
    ASSERT_TRUE(written.setInt32(u"\u00e9&<>\r", 1).succeeded());

    QvContainer read;
    // Saved with the frame, so this also checks that the head and root are read past.
    ASSERT_TRUE(loadText(saveText(written, true), read).succeeded());
    QvResult result;
    ASSERT_TRUE(read.getResult(u"r", result).succeeded());
    EXPECT_EQ(result.getCode(), QvError::eTimeout);
    EXPECT_EQ(qvtest::message(result), "late <&> \"'\t\r\n");
    EXPECT_EQ(read.hasMember(u"\u00e9&<>\r"), QvStatus::eYes);
}

// Loads 100000 nested structs, far past the 64 levels that load. The load must stop with
// eBadFormat and an empty container instead of recursing through every level.
TEST(QvXMLArchiveReaderTest, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    QvContainer container;
    const QvResult result = loadText(nestedDocument(100000), container);
    EXPECT_EQ(result.getCode(), QvError::eBadFormat);
    EXPECT_EQ(container.getMemberCount(), 0U);
}

TEST(QvXMLArchiveReaderTest, ReaderFailureLeavesTheContainer)
{
    QvContainer container;
    ASSERT_TRUE(container.setInt32(u"old", 0).succeeded());
    // A block that ends before the document it announces.
    const uint8 shortBlock[] = {0x00, 0x00, 0x00, 0x09, '<', 's'};
    QvMemBlock block(shortBlock, sizeof shortBlock);
    QvMemReader reader(block);
    QvXMLArchive archive(container.getAllocator());

    // The load ends with eEnd, leaves the container as it was, and puts the reader back at
    // position 0.
    const QvResult result = archive.load(container, reader);
    EXPECT_EQ(result.getCode(), QvError::eEnd);
    EXPECT_EQ(saveText(container, false), kOld);
    EXPECT_EQ(reader.getPosition(), 0U);
}

// Two saves through one writer store their documents one after the other in the same block.
TEST(QvXMLArchiveReaderTest, LoadReadsAtTheReadersPositionAndMovesPastTheDocument)
{
    QvContainer first;
    ASSERT_TRUE(first.setInt32(u"a", 1).succeeded());
    QvContainer second;
    ASSERT_TRUE(second.setString(u"b", QvString(u"two")).succeeded());

    QvMemBlock block;
    QvMemWriter writer(block);
    QvXMLArchive writing(nullptr);
    ASSERT_EQ(writing.save(first, writer), QvError::eNoError);
    ASSERT_EQ(writing.save(second, writer), QvError::eNoError);

    QvMemReader reader(block);
    QvContainer read;
    // The reading archive works with the target container's allocator, as in the test above.
    QvXMLArchive reading(read.getAllocator());
    ASSERT_TRUE(reading.load(read, reader).succeeded());
    EXPECT_EQ(read.compare(first), 0);
    // The second load replaces the first document's members. If "a" had stayed, the count would
    // differ and the compare would fail.
    ASSERT_TRUE(reading.load(read, reader).succeeded());
    EXPECT_EQ(read.compare(second), 0);
    // Nothing is left in the block after two loads, so each load moved the reader exactly past its
    // own document.
    EXPECT_EQ(reader.getAvailable(), 0U);
}

} // namespace qv_xml_archive_reader_test

