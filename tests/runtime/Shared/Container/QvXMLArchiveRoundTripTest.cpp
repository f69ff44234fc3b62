/*
 * Round-trips every value kind through the qvxml text form. For each kind index, createValue makes
 * a value, which is either left as created or filled with sample payloads through the matching
 * fill overload. The value is then stored as a member between two neighbours in a container. The
 * container is saved with and without the document head, loaded back, and must compare equal, keep
 * the member's kind index and save to identical text. The kinds table has to hold exactly
 * kValueKindCount rows, so a kind added without a row stops the test at its first assertion.
 */
#include "runtime/Shared/Container/QvXMLArchive.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/Shared/Container/CArray.h"
#include "runtime/Shared/Container/CBinaryValue.h"
#include "runtime/Shared/Container/CBooleanValue.h"
#include "runtime/Shared/Container/CContainerValue.h"
#include "runtime/Shared/Container/CDoubleValue.h"
#include "runtime/Shared/Container/CInt32Value.h"
#include "runtime/Shared/Container/CInt64Value.h"
#include "runtime/Shared/Container/CResultValue.h"
#include "runtime/Shared/Container/CSet.h"
#include "runtime/Shared/Container/CStringValue.h"
#include "runtime/Shared/Container/CValueFactory.h"
#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Strings/QvString.h"
#include "tests/runtime/Shared/Container/ContainerTestSupport.h"

using namespace container::value;

namespace {

// Sample payloads: extremes, texts that need escapes, characters outside the BMP,
// blocks of every byte, nested containers.

void fill(int32& value)
{
    // The most negative int32 gives the longest signed digit string, -2147483648, and has no
    // positive counterpart of the same size.
    value = std::numeric_limits<int32>::min();
}

void fill(int64& value)
{
    value = std::numeric_limits<int64>::max();
}

void fill(bool& value)
{
    value = true;
}

void fill(double& value)
{
    // A tiny negative double: it reads back equal only if the written text keeps every significant
    // digit.
    value = -1.2345678901234567e-300;
}

void fill(QvArchiveString& value)
{
    // Holds each character that has an escape, and a literal "&lt;" whose ampersand must itself be
    // escaped so it is not decoded on reading. It also holds a Latin letter and a surrogate pair.
    ASSERT_TRUE(value.assign(u"\t\n\r\"&'<> &lt; \u00e9\U0001F600 end").succeeded());
}

void fill(QvArchiveMemBlock& value)
{
    std::vector<uint8> bytes;
    for (int byte = 0; byte < 256; ++byte) bytes.push_back(static_cast<uint8>(byte));
    // All 256 byte values. Since 256 = 3 * 85 + 1, the Base64 form ends on a single byte and needs
    // two padding characters.
    ASSERT_TRUE(value.setData(bytes.data(), static_cast<uint32>(bytes.size())).succeeded());
}

void fill(QvArchiveResult& value)
{
    // Overwrites the result through its QvResult base with an error code and a message whose angle
    // brackets need escaping.
    static_cast<QvResult&>(value) = QvResult(QvError::eNotFound, u"missing <thing>");
}

void fill(QvArchiveContainer& value)
{
    // A nested payload of an int, an int array and an inner container, so structs inside structs
    // and arrays inside structs are written and read.
    ASSERT_TRUE(value.setInt32(u"n", -5).succeeded());
    ASSERT_TRUE(value.setInt32Array(u"list", {1, 2, 3}).succeeded());
    QvContainer inner;
    ASSERT_TRUE(inner.setString(u"deep", QvString(u"x")).succeeded());
    ASSERT_TRUE(value.setContainer(u"inner", inner).succeeded());
}

template <typename Element>
std::vector<Element> samples()
{
    // The int32 list holds 0 twice. The double list holds -0.0, the smallest subnormal and the
    // largest finite value, each of which must survive the text form exactly.
    if constexpr (std::is_same_v<Element, int32>)
        return {std::numeric_limits<int32>::min(), -1, 0, std::numeric_limits<int32>::max(), 0};
    else if constexpr (std::is_same_v<Element, int64>)
        return {std::numeric_limits<int64>::min(), 0, std::numeric_limits<int64>::max()};
    else if constexpr (std::is_same_v<Element, double>)
        return {0.1, -0.0, 4.9406564584124654e-324, std::numeric_limits<double>::max(), -1e20, 123.456};
    else
        return {};
}

template <typename Element, QvSequenceForm Form>
void fill(QvArchiveSequence<Element, Form>& sequence)
{
    // With index % 3 == 0, indices 0, 3, …, 39 are true, which is 14 of the 40 bits.
    if constexpr (std::is_same_v<Element, bool>) {
        // Past one 32-bit word of bits.
        for (int index = 0; index < 40; ++index) ASSERT_TRUE(sequence.append(index % 3 == 0));
    } else if constexpr (std::is_arithmetic_v<Element>) {
        for (const Element value : samples<Element>()) ASSERT_TRUE(sequence.append(value));
    } else {
        // An empty element, a filled one, and an empty one again.
        ASSERT_NE(sequence.appendNew(), nullptr);
        // appendNew gives a pointer to a default element in place. Only the middle one is filled,
        // so blank elements stand both before and after a filled one.
        Element* filled = sequence.appendNew();
        ASSERT_NE(filled, nullptr);
        fill(*filled);
        ASSERT_NE(sequence.appendNew(), nullptr);
    }
}

// Casts the created value to the holder named in the kinds table and fills what getValue returns.
// This relies on createValue producing that holder for the row's index.
template <typename Holder>
void fillHolder(ISerializable& value)
{
    fill(static_cast<Holder&>(value).getValue());
}

// Pairs the index passed to createValue with the function that fills the value it creates.
struct Kind
{
    int32 kindIndex;
    void (*fill)(ISerializable& value);
};

} // namespace

TEST(QvXMLArchiveRoundTripTest, EveryKindReadsBackEqualWithAndWithoutHead)
{
    // Rows run in kind-index order 0 to 23. A row whose index and holder type disagree would make
    // fillHolder's cast wrong.
    const Kind kinds[] = {
        {0, &fillHolder<CArray<QvArchiveContainer>>},
        {1, &fillHolder<CArray<int32>>},
        {2, &fillHolder<CArray<int64>>},
        {3, &fillHolder<CArray<bool>>},
        {4, &fillHolder<CArray<double>>},
        {5, &fillHolder<CArray<QvArchiveString>>},
        {6, &fillHolder<CArray<QvArchiveMemBlock>>},
        {7, &fillHolder<CArray<QvArchiveResult>>},
        {8, &fillHolder<CSet<QvArchiveContainer>>},
        {9, &fillHolder<CSet<int32>>},
        {10, &fillHolder<CSet<int64>>},
        {11, &fillHolder<CSet<bool>>},
        {12, &fillHolder<CSet<double>>},
        {13, &fillHolder<CSet<QvArchiveString>>},
        {14, &fillHolder<CSet<QvArchiveMemBlock>>},
        {15, &fillHolder<CSet<QvArchiveResult>>},
        {16, &fillHolder<CInt32Value>},
        {17, &fillHolder<CBooleanValue>},
        {18, &fillHolder<CInt64Value>},
        {19, &fillHolder<CStringValue>},
        {20, &fillHolder<CDoubleValue>},
        {21, &fillHolder<CResultValue>},
        {22, &fillHolder<CBinaryValue>},
        {23, &fillHolder<CContainerValue>},
    };
    ASSERT_EQ(std::size(kinds), static_cast<std::size_t>(kValueKindCount));

    for (const Kind& kind : kinds) {
        // Every kind is checked both as created and after filling.
        for (const bool filled : {false, true}) {
            QvAllocated<ISerializable> value = createValue(kind.kindIndex, nullptr);
            ASSERT_NE(value, nullptr);
            if (filled) kind.fill(*value);

            // The value has a member on each side, so a reader that takes too much or too little
            // of its text disturbs a neighbour and the compare fails. Its name needs escaping.
            QvContainer written;
            ASSERT_TRUE(written.setInt32(u"before", 1).succeeded());
            ASSERT_TRUE(written.setValue(u"value & <name>", *value).succeeded());
            ASSERT_TRUE(written.setBoolean(u"~after", false).succeeded());

            for (const bool frameDocument : {false, true}) {
                // frameDocument chooses whether the XML declaration and the qvxml root are written
                // around the struct.
                const std::string document = containertest::saveText(written, frameDocument);
                QvContainer read;
                const QvResult result = containertest::loadText(document, read);
                const std::string label = "kind " + std::to_string(kind.kindIndex) + (filled ? " filled" : " empty") +
                                          (frameDocument ? " with head" : " without head");
                // The document text is printed on failure so the produced output can be inspected.
                ASSERT_TRUE(result.succeeded()) << label << ": " << document;
                EXPECT_EQ(read.compare(written), 0) << label << ": " << document;
                const ISerializable* member = read.findValue(u"value & <name>");
                ASSERT_NE(member, nullptr) << label;
                // The kind is checked apart from compare, so a value read back as a different kind
                // is caught here.
                EXPECT_EQ(kindIndexOf(*member), kind.kindIndex) << label;
                // What was read writes the same document again.
                EXPECT_EQ(containertest::saveText(read, frameDocument), document) << label;
            }
        }
    }
}
