// The shaping layer's outbound pacing and the chunks two shaping peers exchange.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "comm/io/stack/Shaper.h"
#include "comm/io/stack/ShapingUnframer.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace shaping_chunk_test {

using namespace comm::io::stack;
using Bytes = std::vector<uint8>;

// The bytes count up from first and wrap at 256, so any loss or reordering shows when streams are
// compared.
Bytes counting(size_t size, uint8 first = 0)
{
    Bytes bytes(size);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// Concatenates the parts in order, turning a list of chunks back into one stream.
Bytes joined(const std::vector<Bytes>& parts)
{
    Bytes all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Records each value the unframer hands on, one vector per slot. Slots 0, 1 and 2 land in demand,
// grants and stored, matching the setPending indices the sender uses.
struct Values final : IShapingValueListener
{
    void reportDemand(uint16 value) override { demand.push_back(value); }
    void grantBudget(uint16 value) override { grants.push_back(value); }
    void storeInShaper(uint16 value) override { stored.push_back(value); }

    std::vector<uint16> demand, grants, stored;
};

TEST(ShapingChunkTest, BudgetIsTheValueInBytesPerTick)
{
    // The budget is 25 bytes per unit of value: 40 gives 1000, and the top value 65535 gives
    // 1638375.
    const std::vector<std::pair<uint16, int64>> cases = {{0, 0}, {1, 25}, {40, 1000}, {41, 1025}, {65535, 1638375}};
    for (const auto& [value, budget] : cases) EXPECT_EQ(Shaper::budgetFor(value), budget) << value;

    Shaper shaper(false);
    // A refill at 40 leaves 1000 tokens. A grant of 20 then cuts the budget to 500, and the tokens
    // with it.
    shaper.grant(40);
    shaper.refill();
    shaper.grant(20);
    EXPECT_EQ(shaper.tokens(), 500) << "tokens are lowered to a smaller budget";
    shaper.grant(0);
    EXPECT_EQ(shaper.budget(), Shaper::kMinimumTokens) << "a grant of 0 paces the slowest, it does not unpace";
    EXPECT_EQ(shaper.tokens(), Shaper::kMinimumTokens);
}

TEST(ShapingChunkTest, UpstreamSendsTheBareStreamPacedPerTick)
{
    Shaper shaper(false);
    shaper.grant(40);
    const Bytes first = counting(3000), second = counting(2000, 7);
    shaper.queue(first);
    shaper.queue(second);
    std::vector<Bytes> sent;
    int ticks = 0;
    // At 40 per tick, the 5000 queued bytes leave as five 1000-byte chunks, one per refill.
    // Without chunking no header is added, so the joined chunks equal the queued bytes.
    while (shaper.hasWork()) {
        shaper.refill();
        const auto chunks = shaper.cutChunks();
        ASSERT_EQ(chunks.size(), 1u);
        EXPECT_EQ(chunks[0].size(), 1000u);
        sent.insert(sent.end(), chunks.begin(), chunks.end());
        ++ticks;
    }
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(joined(sent), joined({first, second}));
    EXPECT_EQ(shaper.queuedBytes(), 0u);
}

TEST(ShapingChunkTest, NoChunkBelowTheTokenFloorOrAboveTheLengthLimit)
{
    Shaper paced(false);
    paced.grant(40);
    paced.refill();
    paced.queue(counting(980));
    ASSERT_EQ(paced.cutChunks().size(), 1u);
    // The 980-byte chunk leaves 20 of the 1000 tokens, below the floor of 32, so the 100 new bytes
    // wait.
    paced.queue(counting(100));
    EXPECT_TRUE(paced.cutChunks().empty()) << "20 tokens are below 32";
    EXPECT_FALSE(paced.canSend());

    // A budget below 32 bytes is the floor itself: each tick sends it whole.
    Shaper small(false);
    // Grant 1 makes a budget of 25, which also becomes the floor, so one refill sends 25 of the
    // 100 bytes.
    small.grant(1);
    small.queue(counting(100));
    small.refill();
    EXPECT_EQ(small.chunkFloor(), 25);
    std::vector<Bytes> chunks = small.cutChunks();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].size(), 25u);
    EXPECT_FALSE(small.canSend());
    EXPECT_FALSE(small.grant(2)) << "a larger budget brings its tokens with the next tick";
    // grant(2) answered false and added no tokens at once. This refill brings the 50-byte budget,
    // which goes out as one chunk.
    small.refill();
    EXPECT_TRUE(small.canSend());
    chunks = small.cutChunks();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].size(), 50u);

    for (bool chunked : {false, true}) {
        // With no grant nothing paces the shaper, but no chunk exceeds 0xFFFF bytes, so 70000
        // bytes take two chunks. In chunked mode the first chunk's leading two bytes hold its full
        // length, high byte first.
        Shaper unbudgeted(chunked);
        unbudgeted.queue(counting(70000));
        const auto chunks = unbudgeted.cutChunks();
        ASSERT_EQ(chunks.size(), 2u);
        for (const auto& chunk : chunks) EXPECT_LE(chunk.size(), 0xFFFFu);
        if (chunked) {
            EXPECT_EQ((chunks[0][0] << 8) | chunks[0][1], 0xFFFF);
        }
    }
}

TEST(ShapingChunkTest, AValueTwoChunkHasAThreeByteHeader)
{
    Shaper shaper(true);
    shaper.setPending(1, 0x1234);
    shaper.queue({'a', 'b', 'c'});
    const auto chunks = shaper.cutChunks();
    ASSERT_EQ(chunks.size(), 1u);
    // The chunk starts with a two-byte length that counts the whole chunk (8 here). Next comes a
    // flag byte with 0x02 for slot 1, then that slot's value high byte first, then the data.
    EXPECT_EQ(chunks[0], (Bytes{0, 8, 0x02, 0x12, 0x34, 'a', 'b', 'c'}));
}

TEST(ShapingChunkTest, ValuesReachThePeersSlotsThroughTheByteStream)
{
    Shaper sender(true);
    Values peer;
    ShapingUnframer unframer(peer);
    sender.grant(40);

    sender.setPending(2, 3);
    EXPECT_FALSE(sender.hasWork()) << "value 3 waits for a chunk";
    // setPending(0, …) gives the shaper at least kMinimumTokens before any refill, so a first
    // chunk can leave at once.
    sender.setPending(0, 1);
    EXPECT_GE(sender.tokens(), Shaper::kMinimumTokens);
    sender.setPending(1, 2);
    const Bytes data = counting(40);
    sender.queue(data);
    std::vector<Bytes> received;
    for (const auto& chunk : sender.cutChunks())
        for (uint8 byte : chunk) ASSERT_EQ(unframer.read(&byte, 1, received), QvError::eNoError);
    EXPECT_EQ(peer.demand, std::vector<uint16>{1});
    EXPECT_EQ(peer.grants, std::vector<uint16>{2});
    EXPECT_EQ(peer.stored, std::vector<uint16>{3});
    EXPECT_EQ(joined(received).size(), 25u) << "32 tokens: a 7-byte header and 25 data bytes";

    // The next refill releases the rest, and the joined output equals the queued data.
    sender.refill();
    const auto rest = sender.cutChunks();
    const Bytes wire = joined(rest);
    ASSERT_EQ(unframer.read(wire.data(), wire.size(), received), QvError::eNoError);
    EXPECT_EQ(joined(received), data);
}

TEST(ShapingChunkTest, AChunkShorterThanItsHeaderBreaksTheStream)
{
    struct Case
    {
        const char* name;
        Bytes wire;
    };
    // Each length is shorter than the header its own bytes announce. A length of 1 is below the
    // two-byte length field. A length of 4 is below the 5 bytes of length, flags and one value.
    // Flags 0x07 announce three values, which need 9 bytes.
    const std::vector<Case> cases = {
        {"length below the length field", {0, 1, 0}},
        {"length below a value header", {0, 4, 0x02, 0, 0}},
        {"three values announced, four bytes long", {0, 4, 0x07}},
    };
    for (const auto& test : cases) {
        Values peer;
        ShapingUnframer unframer(peer);
        std::vector<Bytes> out;
        EXPECT_EQ(unframer.read(test.wire.data(), test.wire.size(), out), QvError::eBadFormat) << test.name;
        const Bytes good = {0, 4, 0, 'x'};
        // After a format error the unframer rejects even a well formed chunk and delivers nothing.
        EXPECT_EQ(unframer.read(good.data(), good.size(), out), QvError::eBadFormat) << "framing is lost";
        EXPECT_TRUE(out.empty());
    }
    Values peer;
    ShapingUnframer unframer(peer);
    std::vector<Bytes> out;
    // A chunk may carry only a value: length 5 holds the grant 40 and no data, and the flag-free
    // chunk after it delivers 'x'.
    const Bytes valueOnly = {0, 5, 0x02, 0, 40, 0, 4, 0, 'x'};
    EXPECT_EQ(unframer.read(valueOnly.data(), valueOnly.size(), out), QvError::eNoError);
    EXPECT_EQ(out, std::vector<Bytes>{Bytes{'x'}});
    EXPECT_EQ(peer.grants, std::vector<uint16>{40});
}

} // namespace shaping_chunk_test
