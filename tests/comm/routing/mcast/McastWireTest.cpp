// Multicast messages on the wire and the id-set arithmetic behind epochs and
// deltas.
#include <gtest/gtest.h>

#include <vector>

#include "comm/routing/mcast/Epoch.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "tests/comm/routing/mcast/McastTestMessages.h"

namespace mcast_wire_test {

using namespace comm::routing::mcast;
using Bytes = std::vector<uint8>;

// A failed write is reported through EXPECT_EQ, but whatever bytes were written are still
// returned.
Bytes wireOf(const McastMessage& message)
{
    QvMemStore store;
    QvMemWriter writer(store);
    EXPECT_EQ(message.write(writer), QvError::eNoError);
    return Bytes(store.getData(), store.getData() + store.getSize());
}

int32 readInto(McastMessage& message, const Bytes& bytes)
{
    QvMemStore store;
    if (!bytes.empty()) store.write(bytes.data(), static_cast<uint32>(bytes.size()), 0);
    QvMemReader reader(store);
    return message.read(reader);
}

// type, flags, id 8, stream 5, stamp 9.
Bytes header(uint8 type, uint8 flags)
{
    // The layout is 1 type byte and 1 flags byte, then a 4-byte id, a 4-byte stream and an 8-byte
    // stamp, each most significant byte first: 18 bytes in all.
    return {type, flags, 0, 0, 0, 8, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 9};
}

Bytes operator+(Bytes left, const Bytes& right)
{
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// Counts and ids are 4 bytes each, most significant byte first, so only values up to 255 are built
// here.
Bytes count(uint8 n) { return {0, 0, 0, n}; }
Bytes idBytes(uint8 id) { return {0, 0, 0, id}; }

EpochPtr epoch(uint32 id, IdSet a, IdSet b = {}, uint32 stream = 5)
{
    return mcast_test::epochOn(stream, id, std::move(a), std::move(b));
}

TEST(McastWireTest, EpochHeadersCarryExtraAndBodyPartsOnlyWhenPresent)
{
    Epoch empty;
    empty.id = 8;
    empty.streamId = 5;
    empty.stamp = 9;
    // Flags 0x03 mark that an extra is present (bit 0) and that set a is present (bit 1). The
    // 8-byte extra comes first, then set a with its count. Set a was given as {2, 1} and is
    // written sorted.
    EXPECT_EQ(wireOf(empty), header(1, 0)) << "both sets empty: the header alone, no extra";

    Epoch full = empty;
    full.extra = 0x0102;
    full.a = {2, 1};
    const Bytes extra = {0, 0, 0, 0, 0, 0, 1, 2};
    EXPECT_EQ(wireOf(full), header(1, 0x03) + extra + count(2) + idBytes(1) + idBytes(2));

    Epoch back;
    back.extra = 77;
    // back starts with extra 77; reading a header whose bit 0 is clear resets it to 0.
    ASSERT_EQ(readInto(back, header(1, 0)), QvError::eNoError);
    EXPECT_EQ(back.extra, 0u) << "bit 0 clear reads as no extra";
    EXPECT_EQ(back.stamp, 9u);
    ASSERT_EQ(readInto(back, wireOf(full)), QvError::eNoError);
    EXPECT_EQ(back.extra, 0x0102u);
    EXPECT_EQ(back.a, (IdSet{1, 2}));
}

// Flags 0x06 mark both sets as present. A arrives as 3, 1, 2 and is read sorted. B arrives as 4,
// 3, 4: the duplicate 4 is dropped, and 3 is removed because A already holds it.
TEST(McastWireTest, ReadingSortsTheSetsAndTakesASharedIdOutOfB)
{
    Epoch read;
    const Bytes wire = header(1, 0x06) + count(3) + idBytes(3) + idBytes(1) + idBytes(2) + count(3) + idBytes(4)
                     + idBytes(3) + idBytes(4);
    ASSERT_EQ(readInto(read, wire), QvError::eNoError);
    EXPECT_EQ(read.a.ids(), (std::vector<int32>{1, 2, 3}));
    EXPECT_EQ(read.b.ids(), (std::vector<int32>{4}));
}

TEST(McastWireTest, MalformedInputFailsClearly)
{
    struct Case
    {
        const char* name;
        Bytes wire;
        bool delta;
        int32 code;
    };
    // Each case gives the bytes, whether they are read as a delta, and the expected code.
    // Truncated input gives eEnd and a header of the wrong type gives eBadProtocol. After a
    // delta's 4-byte reference, flag 0x02 announces an added set followed by a removed set.
    const std::vector<Case> cases = {
        {"epoch header into a delta", header(1, 0) + idBytes(7), true, QvError::eBadProtocol},
        {"delta header into an epoch", header(2, 0) + idBytes(7), false, QvError::eBadProtocol},
        {"short header", Bytes{1, 0, 0}, false, QvError::eEnd},
        {"extra announced, not sent", header(1, 0x01), false, QvError::eEnd},
        {"count beyond the bytes", header(1, 0x02) + Bytes{0xFF, 0xFF, 0xFF, 0xFF} + idBytes(1), false, QvError::eEnd},
        {"delta without reference", header(2, 0), true, QvError::eEnd},
        {"delta missing its removed set", header(2, 0x02) + idBytes(7) + count(1) + idBytes(1), true, QvError::eEnd},
    };
    for (const auto& test : cases) {
        Epoch epochRead;
        EpochDelta deltaRead;
        // The cast gives both branches the common type McastMessage& so the conditional compiles.
        McastMessage& target = test.delta ? static_cast<McastMessage&>(deltaRead) : epochRead;
        EXPECT_EQ(readInto(target, test.wire), test.code) << test.name;
    }
}

TEST(McastWireTest, DeltaMadeFromTwoEpochsRebuildsTheNewerOne)
{
    const EpochPtr base = epoch(3, {1, 2, 3}, {7});
    const EpochPtr next = epoch(4, {2, 3, 5}, {7, 8});
    next->extra = 11;
    EpochDeltaPtr delta;
    // changeA holds the ids added to a ({5}) and removed from it ({1}); changeB adds 8 to b.
    ASSERT_EQ(makeDelta(base, next, delta), QvError::eNoError);
    EXPECT_EQ(delta->changeA.first, (IdSet{5}));
    EXPECT_EQ(delta->changeA.second, (IdSet{1}));
    EXPECT_EQ(delta->changeB.first, (IdSet{8}));
    EXPECT_EQ(delta->reference, 3u);
    EXPECT_EQ(delta->id, 4u);
    EXPECT_EQ(delta->next, next);

    EpochDelta fromWire;
    ASSERT_EQ(readInto(fromWire, wireOf(*delta)), QvError::eNoError);
    EXPECT_EQ(fromWire.changeA, delta->changeA);
    EXPECT_EQ(fromWire.changeB, delta->changeB);
    EXPECT_EQ(fromWire.reference, 3u);
    EXPECT_EQ(fromWire.extra, 11u);
    // The extra crosses the wire, but the in-memory link to the newer epoch does not.
    EXPECT_EQ(fromWire.next, nullptr);

    EpochPtr rebuilt;
    ASSERT_EQ(applyDelta(*base, fromWire, rebuilt), QvError::eNoError);
    EXPECT_EQ(rebuilt->a, (IdSet{2, 3, 5}));
    EXPECT_EQ(rebuilt->b, (IdSet{7, 8}));
    EXPECT_EQ(rebuilt->id, 4u);
}

// makeDelta refuses a null base, equal epoch ids and different streams. applyDelta refuses a base
// whose id is not the delta's reference and a base on another stream.
TEST(McastWireTest, DeltasOnlyJoinEpochsInOrderOnOneStream)
{
    EpochDeltaPtr delta;
    EXPECT_EQ(makeDelta(nullptr, epoch(4, {}), delta), QvError::eNullPointer);
    EXPECT_EQ(makeDelta(epoch(4, {}), epoch(4, {}), delta), QvError::eVerifyFailed);
    EXPECT_EQ(makeDelta(epoch(3, {}), epoch(4, {}, {}, 6), delta), QvError::eVerifyFailed);

    ASSERT_EQ(makeDelta(epoch(3, {1}), epoch(4, {1, 2}), delta), QvError::eNoError);
    EpochPtr out;
    EXPECT_EQ(applyDelta(*epoch(2, {1}), *delta, out), QvError::eVerifyFailed);
    EXPECT_EQ(applyDelta(*epoch(3, {1}, {}, 6), *delta, out), QvError::eVerifyFailed);
}

// Adding 9 to both sets leaves it only in a, so b keeps just 10, the same rule reading applies.
TEST(McastWireTest, AnAppliedDeltaKeepsTheSetsApart)
{
    EpochDelta delta;
    delta.id = 4;
    delta.streamId = 5;
    delta.reference = 3;
    delta.changeA.first = {9};
    delta.changeB.first = {9, 10};
    EpochPtr out;
    ASSERT_EQ(applyDelta(*epoch(3, {1}), delta, out), QvError::eNoError);
    EXPECT_EQ(out->a, (IdSet{1, 9}));
    EXPECT_EQ(out->b, (IdSet{10}));
}

TEST(McastWireTest, SetMergesFollowTheirDefinitions)
{
    const IdSet a = {1, 3, 5, 7};
    const IdSet b = {3, 4, 5};
    EXPECT_EQ(unite(a, b), (IdSet{1, 3, 4, 5, 7}));
    EXPECT_EQ(difference(a, b), (IdSet{1, 7}));
    EXPECT_EQ(intersect(a, b), (IdSet{3, 5}));
    IdSet inPlace = a;
    subtractInPlace(inPlace, b);
    EXPECT_EQ(inPlace, difference(a, b));
    // Building an IdSet sorts it and drops duplicates, so {5, 5, 1} becomes {1, 5}.
    IdSet withDuplicates = {5, 5, 1};
    EXPECT_EQ(withDuplicates.ids(), (std::vector<int32>{1, 5}));
}

} // namespace mcast_wire_test
