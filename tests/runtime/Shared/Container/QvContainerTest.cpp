/*
 * Tests QvContainer's typed setters and getters, the order of its members, copies and clones, its
 * comparison rules and the value kinds made by the factory, including how it behaves when memory
 * runs out. Members go in through typed setters, or through setValue with a holder built by
 * createValue, and come back out through typed getters or findValue. Each test then checks the
 * outcome with compare, memberNames or saveText. BudgetAllocator makes a chosen allocation fail,
 * and liveAllocations read after the container's scope has closed shows whether anything was left
 * behind. Several tests share the same mixed tree, built by fillTree.
 */
#include "runtime/Shared/Container/QvContainer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/Shared/Container/CArray.h"
#include "runtime/Shared/Container/CBinaryValue.h"
#include "runtime/Shared/Container/CContainerValue.h"
#include "runtime/Shared/Container/CDoubleValue.h"
#include "runtime/Shared/Container/CResultValue.h"
#include "runtime/Shared/Container/CSet.h"
#include "runtime/Shared/Container/CStringValue.h"
#include "runtime/Shared/Container/CValueFactory.h"
#include "runtime/Shared/Strings/QvString.h"
#include "tests/runtime/Shared/Container/ContainerTestSupport.h"
#include "tests/support/WideText.h"

using namespace container::value;
using containertest::BudgetAllocator;
using containertest::memberNames;

namespace {

// If text is shorter than prefix, compare sees only the shorter text and returns nonzero, so the
// answer is false rather than an out-of-range access.
bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A container with a nested container, arrays of numbers and containers, and a set.
void fillTree(QvContainer& container)
{
    // ASSERT_TRUE in a void helper returns only from this function, so a failed setter stops the
    // fill but not the calling test.
    QvContainer inner;
    ASSERT_TRUE(inner.setString(u"text", QvString(u"inner")).succeeded());
    ASSERT_TRUE(inner.setInt64(u"big", -1234567890123LL).succeeded());
    ASSERT_TRUE(container.setContainer(u"nested", inner).succeeded());
    ASSERT_TRUE(container.setInt32Array(u"numbers", {3, 1, 2}).succeeded());
    // The empty QvContainer gives the array one element with no members beside a filled one.
    ASSERT_TRUE(container.setContainerArray(u"list", {inner, QvContainer()}).succeeded());
    ASSERT_TRUE(container.setResult(u"outcome", QvResult(QvError::eTimeout, u"late")).succeeded());
    ASSERT_TRUE(container.setBoolean(u"flag", true).succeeded());

    // No typed setter takes a set, so the set is built through the factory and stored through
    // setValue. The "z" before "a" order shows that appending does not sort.
    QvAllocated<ISerializable> set = createValue(CSet<QvArchiveString>::kKindIndex, nullptr);
    auto& strings = static_cast<CSet<QvArchiveString>&>(*set).getValue();
    ASSERT_TRUE(strings.appendNew()->assign(u"z").succeeded());
    ASSERT_TRUE(strings.appendNew()->assign(u"a").succeeded());
    ASSERT_TRUE(container.setValue(u"names", *set).succeeded());
}

} // namespace

// A getter of the wrong kind reports eInvalidType and does not write to its output.
TEST(QvContainerTest, GetterOfAnotherKindFailsWithTheStoredTypeAndLeavesTheVariable)
{
    QvContainer container;
    ASSERT_TRUE(container.setString(u"x", QvString(u"text")).succeeded());

    int32 value = 77;
    const QvResult result = container.getInt32(u"x", value);

    EXPECT_EQ(result.getCode(), QvError::eInvalidType);
    const std::string message = qvtest::message(result);
    // The message ends with a line number in the container source, so only the part up to the
    // colon is matched.
    EXPECT_TRUE(startsWith(message, "Member \"x\" expected type <class container::value::CStringValue>\n\t"
                                    "Error returned at getInt32, qvcontainer.cpp:"))
        << message;
    EXPECT_EQ(value, 77);
}

// Checks a scalar, a string, a container and an array getter on one missing name. Each output is
// filled beforehand so that an unwanted reset would show.
TEST(QvContainerTest, AbsentMemberIsNotFoundAndLeavesEveryKindOfVariable)
{
    const QvContainer container;
    int32 number = 5;
    QvString text(u"keep");
    QvContainer nested;
    ASSERT_TRUE(nested.setInt32(u"kept", 1).succeeded());
    std::vector<int32> list{9};

    // All four calls run before the loop, and the variables are checked only after all of them.
    const QvResult results[] = {container.getInt32(u"x", number), container.getString(u"x", text),
                                container.getContainer(u"x", nested), container.getInt32Array(u"x", list)};
    for (const QvResult& result : results) {
        EXPECT_EQ(result.getCode(), QvError::eNotFound);
        EXPECT_TRUE(startsWith(qvtest::message(result), "Member \"x\" not found\n\tError returned at "))
            << qvtest::message(result);
    }
    EXPECT_EQ(number, 5);
    EXPECT_EQ(qvtest::utf8(text), "keep");
    EXPECT_EQ(nested.hasMember(u"kept"), QvStatus::eYes);
    EXPECT_EQ(list, std::vector<int32>{9});
}

// A setter of another kind replaces the member under the same name instead of adding a second one,
// as the count of 1 shows.
TEST(QvContainerTest, SettingAnotherKindReplacesTheMember)
{
    QvContainer container;
    ASSERT_TRUE(container.setInt32(u"port", 443).succeeded());
    ASSERT_TRUE(container.setString(u"port", QvString(u"443")).succeeded());

    int32 number = 0;
    EXPECT_EQ(container.getInt32(u"port", number).getCode(), QvError::eInvalidType);
    QvString text;
    EXPECT_TRUE(container.getString(u"port", text).succeeded());
    EXPECT_EQ(qvtest::utf8(text), "443");
    EXPECT_EQ(container.getMemberCount(), 1U);
}

// Stores the extreme integers, a secure string, a result with a level, and arrays. It then checks
// that each getter returns the value unchanged.
TEST(QvContainerTest, TypedAccessorsGiveBackWhatWasStored)
{
    QvContainer container;
    QvString secret(u"pass&word");
    secret.setSecure(true);
    QvContainer inner;
    ASSERT_TRUE(inner.setInt32(u"n", 1).succeeded());

    ASSERT_TRUE(container.setInt32(u"i", std::numeric_limits<int32>::min()).succeeded());
    ASSERT_TRUE(container.setInt64(u"l", std::numeric_limits<int64>::max()).succeeded());
    ASSERT_TRUE(container.setBoolean(u"b", true).succeeded());
    ASSERT_TRUE(container.setString(u"s", secret).succeeded());
    // The first argument is the level, read back below as getLevel() == 5.
    ASSERT_TRUE(container.setResult(u"r", QvResult(5, QvError::eEnd, u"done")).succeeded());
    ASSERT_TRUE(container.setContainer(u"c", inner).succeeded());
    ASSERT_TRUE(container.setInt32Array(u"ia", {1, -2, 3}).succeeded());
    ASSERT_TRUE(container.setContainerArray(u"ca", {inner, inner}).succeeded());

    int32 i = 0;
    int64 l = 0;
    bool b = false;
    QvString s;
    QvResult r;
    QvContainer c;
    std::vector<int32> ia{42};
    // Both output vectors start non-empty, with {42} and a single element, so ending at exactly
    // the stored size shows that the getters replace the contents instead of appending.
    std::vector<QvContainer> ca(1);
    EXPECT_TRUE(container.getInt32(u"i", i).succeeded());
    EXPECT_TRUE(container.getInt64(u"l", l).succeeded());
    EXPECT_TRUE(container.getBoolean(u"b", b).succeeded());
    EXPECT_TRUE(container.getString(u"s", s).succeeded());
    EXPECT_TRUE(container.getResult(u"r", r).succeeded());
    EXPECT_TRUE(container.getContainer(u"c", c).succeeded());
    EXPECT_TRUE(container.getInt32Array(u"ia", ia).succeeded());
    EXPECT_TRUE(container.getContainerArray(u"ca", ca).succeeded());

    EXPECT_EQ(i, std::numeric_limits<int32>::min());
    EXPECT_EQ(l, std::numeric_limits<int64>::max());
    EXPECT_TRUE(b);
    EXPECT_EQ(qvtest::utf8(s), "pass&word");
    // The secure flag set on the source string is carried through the stored member.
    EXPECT_TRUE(s.isSecure());
    EXPECT_EQ(r.getCode(), QvError::eEnd);
    EXPECT_EQ(r.getLevel(), 5);
    EXPECT_EQ(qvtest::message(r), "done");
    EXPECT_EQ(c.compare(inner), 0);
    EXPECT_EQ(ia, (std::vector<int32>{1, -2, 3}));
    ASSERT_EQ(ca.size(), 2U);
    for (const QvContainer& element : ca) {
        EXPECT_EQ(element.compare(inner), 0);
        // Each copy owns a pool of its own.
        EXPECT_NE(element.getAllocator(), nullptr);
        EXPECT_NE(element.getAllocator(), container.getAllocator());
    }
}

// Member names sort by their UTF-16 code units.
TEST(QvContainerTest, MembersAreOrderedByCodeUnits)
{
    QvContainer container;
    // Expected order: the empty name comes first, "B" (0x42) comes before "a" (0x61), "a" comes
    // before "aa" as its prefix, and é (0xE9) comes after all ASCII.
    for (const QvChar* name : {u"a", u"B", u"aa", u"b", u"", u"\u00e9", u"\U0001F600", u"\uFFFD"})
        ASSERT_TRUE(container.setInt32(name, 1).succeeded());

    // U+1F600 is the surrogate pair D83D DE00: below U+FFFD in code-unit order.
    EXPECT_EQ(memberNames(container),
              (std::vector<std::string>{"", "B", "a", "aa", "b", "\u00e9", "\U0001F600", "\uFFFD"}));
}

// Copy construction and assignment both give equal containers on pools of their own, and the
// copies still work after the source is gone.
TEST(QvContainerTest, CopiesCompareEqualAndShareNoMemory)
{
    // The source is on the heap so that reset can destroy it while the copies are still in use.
    auto source = std::make_unique<QvContainer>();
    fillTree(*source);

    QvContainer constructed(*source);
    QvContainer assigned;
    // The "old" member must be gone after the assignment, or the compare below would fail.
    ASSERT_TRUE(assigned.setInt32(u"old", 1).succeeded());
    assigned = *source;

    EXPECT_EQ(constructed.compare(*source), 0);
    EXPECT_EQ(assigned.compare(*source), 0);
    EXPECT_NE(constructed.getAllocator(), source->getAllocator());
    EXPECT_NE(assigned.getAllocator(), source->getAllocator());

    // Gone with its pool: the copies must not point into it (the sanitizer build
    // reports any access).
    const std::string expected = containertest::saveText(constructed, true);
    source.reset();
    EXPECT_EQ(containertest::saveText(constructed, true), expected);
    EXPECT_EQ(containertest::saveText(assigned, true), expected);
    EXPECT_EQ(constructed.compare(assigned), 0);
}

// Self-assignment must keep every member. copyFrom from a container nested in the target must read
// the source before the target drops its members.
TEST(QvContainerTest, SelfAssignmentAndCopyFromANestedContainer)
{
    QvContainer container;
    fillTree(container);
    const QvContainer before(container);

    QvContainer& same = container;
    container = same;
    EXPECT_EQ(container.compare(before), 0);

    // The source lives inside the target: the copy must be made before the old
    // members go.
    const auto& nested = static_cast<const CContainerValue&>(*container.findValue(u"nested")).getValue();
    // After the copy the target holds only the nested container's members, which are "big" and
    // "text" in code-unit order.
    ASSERT_TRUE(container.copyFrom(nested).succeeded());
    EXPECT_EQ(memberNames(container), (std::vector<std::string>{"big", "text"}));
    QvString text;
    EXPECT_TRUE(container.getString(u"text", text).succeeded());
    EXPECT_EQ(qvtest::utf8(text), "inner");
}

// getContainer copies the members into the target but keeps the target's own allocator. The inner
// scope destroys the target before the live count is checked, so every allocation must have been
// returned.
TEST(QvContainerTest, GetContainerKeepsTheCallersAllocator)
{
    QvContainer container;
    fillTree(container);
    BudgetAllocator allocator;
    {
        QvContainer target(&allocator);
        ASSERT_TRUE(container.getContainer(u"nested", target).succeeded());
        EXPECT_EQ(target.getAllocator(), &allocator);
        EXPECT_GT(allocator.liveAllocations(), 0);
    }
    EXPECT_EQ(allocator.liveAllocations(), 0);
}

// Compare rules as traced here. The member count decides first, so the single "z" sorts before "a"
// and "b". Result members with the same code but different messages compare equal. With equal
// counts, the name comes before the value: "a"=9 sorts before "b"=0, but "a"=9 sorts after
// "a"=-10.
TEST(QvContainerTest, CompareRules)
{
    QvContainer fewer;
    ASSERT_TRUE(fewer.setInt32(u"z", 1).succeeded());
    QvContainer more;
    ASSERT_TRUE(more.setInt32(u"a", 1).succeeded());
    ASSERT_TRUE(more.setInt32(u"b", 1).succeeded());
    EXPECT_EQ(fewer.compare(more), -1);
    EXPECT_EQ(more.compare(fewer), 1);

    QvContainer one;
    ASSERT_TRUE(one.setResult(u"r", QvResult(QvError::eEnd, u"first")).succeeded());
    QvContainer other;
    ASSERT_TRUE(other.setResult(u"r", QvResult(QvError::eEnd, u"second")).succeeded());
    EXPECT_EQ(one.compare(other), 0);

    QvContainer named;
    ASSERT_TRUE(named.setInt32(u"a", 9).succeeded());
    QvContainer laterName;
    ASSERT_TRUE(laterName.setInt32(u"b", 0).succeeded());
    EXPECT_EQ(named.compare(laterName), -1);
    QvContainer smallerValue;
    ASSERT_TRUE(smallerValue.setInt32(u"a", -10).succeeded());
    EXPECT_EQ(named.compare(smallerValue), 1);
}

// Orders within one payload kind: doubles, binary blocks and boolean arrays.
TEST(QvContainerTest, PayloadOrders)
{
    const auto doubleValue = [](double value) {
        QvAllocated<ISerializable> holder = createValue(CDoubleValue::kKindIndex, nullptr);
        static_cast<CDoubleValue&>(*holder).getValue() = value;
        return holder;
    };
    // compare returns 1 for a NaN in either position, so a NaN never reads as equal or as smaller.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(doubleValue(1.0)->compare(*doubleValue(2.0)), -1);
    EXPECT_EQ(doubleValue(2.0)->compare(*doubleValue(2.0)), 0);
    EXPECT_EQ(doubleValue(nan)->compare(*doubleValue(1.0)), 1);
    EXPECT_EQ(doubleValue(1.0)->compare(*doubleValue(nan)), 1);

    const auto block = [](std::vector<uint8> bytes) {
        QvAllocated<ISerializable> holder = createValue(CBinaryValue::kKindIndex, nullptr);
        EXPECT_TRUE(static_cast<CBinaryValue&>(*holder).getValue().setData(bytes.data(), bytes.size()).succeeded());
        return holder;
    };
    // Blocks compare by length before content: one byte of 0xFF sorts before two zero bytes. At
    // equal length the first differing byte decides as unsigned, so 0x80 sorts above 0x7F.
    EXPECT_EQ(block({0xFF})->compare(*block({0x00, 0x00})), -1);
    EXPECT_EQ(block({0x80, 0x01})->compare(*block({0x7F, 0xFF})), 1);
    EXPECT_EQ(block({})->compare(*block({})), 0);

    const auto booleans = [](std::vector<bool> values) {
        QvAllocated<ISerializable> holder = createValue(CArray<bool>::kKindIndex, nullptr);
        for (const bool value : values) EXPECT_TRUE(static_cast<CArray<bool>&>(*holder).getValue().append(value));
        return holder;
    };
    // Boolean arrays compare element by element before length, unlike blocks. {true,false} sorts
    // before its extension {true,false,false}, but sorts after {false,true,true} because true is
    // greater than false at index 0.
    EXPECT_EQ(booleans({true, false})->compare(*booleans({true, false, false})), -1);
    EXPECT_EQ(booleans({true, false})->compare(*booleans({false, true, true})), 1);
    // Seventy elements run past 64 places. The two arrays first differ at index 33, where many
    // holds false and manyOther holds true, so the result is -1.
    std::vector<bool> many(70, false);
    many[69] = true;
    EXPECT_EQ(booleans(many)->compare(*booleans(many)), 0);
    std::vector<bool> manyOther = many;
    manyOther[33] = true;
    EXPECT_EQ(booleans(many)->compare(*booleans(manyOther)), -1);
}

// Values of different types order by their type name strings. Sorting a default value of every
// kind gives plain string order: "class Q" sorts before "class c", "__int64" sorts before the
// lower-case names, and "CSet<" sorts before "CStringValue" because 'e' is lower than 't'.
TEST(QvContainerTest, KindsOfDifferentTypesCompareByTheirTypeNames)
{
    std::vector<QvAllocated<ISerializable>> values;
    // Takes one empty value of every factory kind, plus an empty container cloned without an
    // allocator.
    for (int32 kind = 0; kind < kValueKindCount; ++kind) values.push_back(createValue(kind, nullptr));
    values.push_back(QvContainer().clone(nullptr));
    // Every value is empty, so only the type can decide. A compare result below zero gives sort
    // its strict ordering.
    std::sort(values.begin(), values.end(),
              [](const auto& left, const auto& right) { return left->compare(*right) < 0; });

    std::vector<std::string> order;
    for (const auto& value : values) order.emplace_back(value->typeName());
    const std::string array = "class container::value::CArray<";
    const std::string set = "class container::value::CSet<";
    const std::string holder = "class container::value::";
    EXPECT_EQ(order, (std::vector<std::string>{
                         "class QvContainer",
                         array + "__int64>",
                         array + "bool>",
                         array + "class QvArchiveContainer>",
                         array + "class QvArchiveMemBlock>",
                         array + "class QvArchiveResult>",
                         array + "class QvArchiveString>",
                         array + "double>",
                         array + "int>",
                         holder + "CBinaryValue",
                         holder + "CBooleanValue",
                         holder + "CContainerValue",
                         holder + "CDoubleValue",
                         holder + "CInt32Value",
                         holder + "CInt64Value",
                         holder + "CResultValue",
                         set + "__int64>",
                         set + "bool>",
                         set + "class QvArchiveContainer>",
                         set + "class QvArchiveMemBlock>",
                         set + "class QvArchiveResult>",
                         set + "class QvArchiveString>",
                         set + "double>",
                         set + "int>",
                         holder + "CStringValue",
                     }));
}

// Each kind index from 0 to kValueKindCount - 1 makes a value that reports that same index and
// whose clone compares equal to it. Indexes outside that range give nullptr.
TEST(QvContainerTest, FactoryKindsAndNestedContainersAnswerAsContainers)
{
    for (int32 kind = 0; kind < kValueKindCount; ++kind) {
        const QvAllocated<ISerializable> value = createValue(kind, nullptr);
        ASSERT_NE(value, nullptr) << kind;
        EXPECT_EQ(kindIndexOf(*value), kind);
        const QvAllocated<ISerializable> copy = value->clone(nullptr);
        EXPECT_EQ(kindIndexOf(*copy), kind);
        EXPECT_EQ(copy->compare(*value), 0);
    }
    EXPECT_EQ(createValue(-1, nullptr), nullptr);
    EXPECT_EQ(createValue(kValueKindCount, nullptr), nullptr);

    // An archive container answers with the plain QvContainer type name and typeInfo and compares
    // equal to one. A plain container has kind index -1, so it is not a factory kind.
    const QvArchiveContainer nested(nullptr);
    const QvContainer plain;
    EXPECT_STREQ(nested.typeName(), "class QvContainer");
    EXPECT_TRUE(nested.typeInfo() == plain.typeInfo());
    EXPECT_EQ(nested.compare(plain), 0);
    EXPECT_EQ(kindIndexOf(plain), -1);
}

// A set keeps its elements in the order they were appended, with duplicates, and both survive
// storing through setValue.
TEST(QvContainerTest, SetsKeepOrderAndDuplicates)
{
    QvAllocated<ISerializable> set = createValue(CSet<int32>::kKindIndex, nullptr);
    auto& numbers = static_cast<CSet<int32>&>(*set).getValue();
    for (const int32 value : {5, 1, 5, 3}) ASSERT_TRUE(numbers.append(value));
    QvContainer container;
    ASSERT_TRUE(container.setValue(u"set", *set).succeeded());

    const auto& stored = static_cast<const CSet<int32>&>(*container.findValue(u"set")).getValue();
    std::vector<int32> values;
    for (uint32 index = 0; index < stored.size(); ++index) values.push_back(stored.get(index));
    EXPECT_EQ(values, (std::vector<int32>{5, 1, 5, 3}));
}

// setValue refuses a container with eInvalidType and adds no member. Nested containers go through
// setContainer instead.
TEST(QvContainerTest, SetValueTakesOnlyValueKinds)
{
    QvContainer container;
    const QvResult result = container.setValue(u"c", QvContainer());
    EXPECT_EQ(result.getCode(), QvError::eInvalidType);
    EXPECT_EQ(container.getMemberCount(), 0U);
}

// clear succeeds on an empty container and leaves one that accepts new members. A null name is
// refused with eNullPointer by getters and setters alike, while the empty name is an ordinary
// member.
TEST(QvContainerTest, ClearHasMemberAndNullNames)
{
    QvContainer container;
    EXPECT_EQ(container.clear().getCode(), QvError::eNoError);
    EXPECT_EQ(container.hasMember(u"x"), QvStatus::eNo);
    ASSERT_TRUE(container.setInt32(u"x", 1).succeeded());
    EXPECT_EQ(container.hasMember(u"x"), QvStatus::eYes);
    EXPECT_EQ(container.clear().getCode(), QvError::eNoError);
    EXPECT_EQ(container.getMemberCount(), 0U);
    ASSERT_TRUE(container.setInt32(u"y", 2).succeeded());
    EXPECT_EQ(memberNames(container), std::vector<std::string>{"y"});

    int32 value = 3;
    EXPECT_EQ(container.getInt32(nullptr, value).getCode(), QvError::eNullPointer);
    EXPECT_EQ(container.setInt32(nullptr, 1).getCode(), QvError::eNullPointer);
    ASSERT_TRUE(container.setInt32(u"", 4).succeeded());
    // Null queries do not fail: hasMember answers eNo and findValue gives nullptr.
    EXPECT_EQ(container.hasMember(nullptr), QvStatus::eNo);
    EXPECT_EQ(container.findValue(nullptr), nullptr);
    // The refused getInt32 call left its output untouched.
    EXPECT_EQ(value, 3);
}

TEST(QvContainerTest, SetterOutOfMemoryLeavesTheContainerUnchanged)
{
    BudgetAllocator allocator;
    {
        QvContainer container(&allocator);
        ASSERT_TRUE(container.setString(u"name", QvString(u"old")).succeeded());
        QvContainer inner;
        fillTree(inner);

        // Each call runs out at every allocation it needs: the holder, its payload,
        // the map node and the name.
        for (long budget = 0; budget < 3; ++budget) {
            // The budget is set again before each call, because the call before it has used it up.
            allocator.setBudget(budget);
            // setString is tried only at budgets 0 and 1, because the final check expects "name"
            // to still read "old".
            if (budget < 2) {
                EXPECT_EQ(container.setString(u"name", QvString(u"new")).getCode(), QvError::eNoMemory) << budget;
            }
            allocator.setBudget(budget);
            EXPECT_EQ(container.setInt32(u"other", 1).getCode(), QvError::eNoMemory) << budget;
            allocator.setBudget(budget);
            // This replaces an existing string with a container. The failure must keep the string.
            EXPECT_EQ(container.setContainer(u"name", inner).getCode(), QvError::eNoMemory) << budget;
        }
        allocator.setBudget(-1);
        QvString text;
        EXPECT_TRUE(container.getString(u"name", text).succeeded());
        EXPECT_EQ(qvtest::utf8(text), "old");
        EXPECT_EQ(memberNames(container), std::vector<std::string>{"name"});
    }
    // Zero live allocations after the scope means that no failed setter left memory behind.
    EXPECT_EQ(allocator.liveAllocations(), 0);
}

// Raises the budget one allocation at a time until copyFrom succeeds. Every failure must leave
// only "old", with the same live count as before the attempt.
TEST(QvContainerTest, CopyOutOfMemoryKeepsTheOldMembersAndLeaksNothing)
{
    QvContainer source;
    fillTree(source);
    BudgetAllocator allocator;
    {
        QvContainer target(&allocator);
        ASSERT_TRUE(target.setInt32(u"old", 1).succeeded());
        const long before = allocator.liveAllocations();
        // Forty is only an upper bound. The loop stops at the first success, and the copy under no
        // budget below runs either way.
        for (long budget = 0; budget < 40; ++budget) {
            allocator.setBudget(budget);
            const QvResult result = target.copyFrom(source);
            if (result.succeeded()) break;
            EXPECT_EQ(result.getCode(), QvError::eNoMemory);
            EXPECT_EQ(memberNames(target), std::vector<std::string>{"old"});
            EXPECT_EQ(allocator.liveAllocations(), before);
            // The failed copy has already used up the budget, so a clone through the same
            // allocator also gets nothing.
            EXPECT_EQ(source.clone(&allocator), nullptr);
        }
        allocator.setBudget(-1);
        ASSERT_TRUE(target.copyFrom(source).succeeded());
        EXPECT_EQ(target.compare(source), 0);
    }
    EXPECT_EQ(allocator.liveAllocations(), 0);
}

// clone with an allocator builds into that allocator. Given nullptr, it builds into a pool of its
// own, apart from the source's.
TEST(QvContainerTest, CloneUsesTheGivenAllocatorOrAPoolOfItsOwn)
{
    QvContainer source;
    fillTree(source);
    BudgetAllocator allocator;
    {
        const QvAllocated<ISerializable> intoAllocator = source.clone(&allocator);
        ASSERT_NE(intoAllocator, nullptr);
        EXPECT_EQ(static_cast<const QvContainer&>(*intoAllocator).getAllocator(), &allocator);
        EXPECT_EQ(intoAllocator->compare(source), 0);

        const QvAllocated<ISerializable> ownPool = source.clone(nullptr);
        ASSERT_NE(ownPool, nullptr);
        const QvAllocator* pool = static_cast<const QvContainer&>(*ownPool).getAllocator();
        EXPECT_NE(pool, nullptr);
        EXPECT_NE(pool, source.getAllocator());
        EXPECT_EQ(ownPool->compare(source), 0);
    }
    EXPECT_EQ(allocator.liveAllocations(), 0);
}
