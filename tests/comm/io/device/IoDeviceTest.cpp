/*
 * Tests for the device layer. A scripted device checks how open, shutdownRead, close, read and
 * write depend on each direction's state, and how descriptors print, hash and compare. A
 * BufferedDevice over a scripted inner device is checked as it reads into its input buffer, writes
 * from its output buffer, rebinds, shuts down and attaches statistics. The DeviceStatsProvider
 * tests check that counts reach both the provider's record and the parent's aggregate only while
 * the provider is attached, and that attaching adds a child named by the device id.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "comm/collect/CollectItems.h"
#include "comm/io/device/BufferedDevice.h"
#include "comm/io/device/DeviceStats.h"
#include "comm/io/stats/DeviceStatsProvider.h"
#include "comm/stats/StatsTree.h"
#include "tests/support/comm/ScriptedDevice.h"

namespace comm::io::device {
namespace {

using qvtest::ScriptedDevice;

// Each operation runs on a new scripted device in each of the four read states, and the test
// checks the code returned and the read state left behind. For example, open moves state 0 to 1
// and returns 2019 from any other state. shutdown moves 0 to 3 and 1 to 2. close always ends in 3.
// read never changes the state.
TEST(IoDeviceTest, DirectionStatesFollowTheOperations)
{
    struct Operation
    {
        const char* name;
        std::function<int32(ScriptedDevice&)> run;
        int32 expected[4];      // the answer in read state 0..3
        int32 nextState[4];     // the read state afterwards
    };
    const std::vector<Operation> operations = {
        {"open", [](ScriptedDevice& d) { return d.open(); }, {2000, 2019, 2019, 2019}, {1, 1, 2, 3}},
        {"shutdown", [](ScriptedDevice& d) { return d.shutdownRead(); }, {2000, 2000, 2000, 2000}, {3, 2, 2, 3}},
        {"close", [](ScriptedDevice& d) { return d.close(); }, {2000, 2000, 2000, 2000}, {3, 3, 3, 3}},
        {"read",
         [](ScriptedDevice& d) {
             QvMemBlock block;
             QvMemWriter writer(block, 0, 16);
             return d.read(writer);
         },
         {12002, 12002, 12001, 12001},
         {0, 1, 2, 3}},
    };
    for (const Operation& operation : operations) {
        for (int32 state = 0; state < 4; ++state) {
            SCOPED_TRACE(std::string(operation.name) + " in state " + std::to_string(state));
            ScriptedDevice device;
            // The first argument is the read state and the second is the write state.
            device.setStates(state, 0);
            EXPECT_EQ(operation.run(device), operation.expected[state]);
            EXPECT_EQ(device.readState(), operation.nextState[state]);
        }
    }
    // A write answers like a read, from the write direction.
    for (const auto& [state, expected] : std::vector<std::pair<int32, int32>>{{0, 12002}, {2, 12001}, {3, 12001}}) {
        ScriptedDevice device;
        // With the read state fixed at 1, write answers from the write state the way read answers
        // from the read state: 12002 in state 0, and 12001 in states 2 and 3.
        device.setStates(1, state);
        QvMemBlock block;
        QvMemReader reader(block);
        EXPECT_EQ(device.write(reader), expected) << "write state " << state;
    }
}

TEST(IoDeviceTest, OpenNeedsANonNegativeId)
{
    ScriptedDevice negative(-4);
    // open returns 2000 and sets both states to 1 even for a negative id, yet isOpen stays false.
    // An open result of 2000 alone therefore does not mean the device is open.
    EXPECT_EQ(negative.open(), 2000);
    EXPECT_EQ(negative.readState(), 1);
    EXPECT_EQ(negative.writeState(), 1);
    EXPECT_FALSE(negative.isOpen());

    ScriptedDevice device(7);
    EXPECT_EQ(device.getId(), -1) << "no descriptor before open";
    EXPECT_EQ(device.open(), 2000);
    EXPECT_TRUE(device.isOpen());
    // Opening registers exactly one key, the device's descriptor, and close removes it again.
    ASSERT_EQ(device.getKeys().size(), 1u);
    EXPECT_EQ(device.getKeys()[0], device.descriptor);
    EXPECT_EQ(device.close(), 2000);
    EXPECT_FALSE(device.isOpen());
    EXPECT_TRUE(device.getKeys().empty());
    EXPECT_EQ(device.rebind(nullptr), 2000) << "the scripted device takes any rebind";
}

TEST(IoDeviceTest, DescriptorTextHashAndEquality)
{
    // text writes the id in decimal inside id(...). The most negative 64-bit id is written as an
    // expression because its magnitude has no signed literal.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(DeviceDescriptor(7).text().getText())), u"id(7)");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(DeviceDescriptor(-9223372036854775807LL - 1).text().getText())),
                 u"id(-9223372036854775808)");
    // Both expected hashes equal the low 32 bits of the id.
    EXPECT_EQ(DeviceDescriptor(0x1234567887654321LL).hash(), 0x87654321u);
    EXPECT_EQ(DeviceDescriptor(-1).hash(), 0xFFFFFFFFu);
    EXPECT_TRUE(DeviceDescriptor(5).equals(DeviceDescriptor(5)));
    EXPECT_FALSE(DeviceDescriptor(5).equals(DeviceDescriptor(6)));
}

// A buffered device over a scripted device, with small buffers.
class BufferedDeviceTest : public testing::Test
{
protected:
    // Each test gets an inner scripted device with id 7. statistics stays null unless a test sets
    // it before calling make.
    BufferedDeviceTest() : inner(std::make_shared<ScriptedDevice>(7)) {}

    std::shared_ptr<BufferedDevice> make(uint32 readSize = 4, uint32 limit = 8)
    {
        // The device is built from inner and statistics as they are at the time of the call, so a
        // test must replace them before calling make.
        return std::make_shared<BufferedDevice>(inner, statistics, readSize, limit);
    }
    static std::string frontBytes(DeviceBuffer& buffer)
    {
        QvMemReader reader = buffer.frontReader();
        std::string out(reader.getAvailable(), '\0');
        reader.readBytes(out.data(), static_cast<uint32>(out.size()));
        return out;
    }
    // Copies the bytes into one block and appends it to the output buffer. The test fails if
    // either step does not return 2000.
    void queueOutput(BufferedDevice& device, const std::string& bytes)
    {
        DeviceBuffer::Block block;
        ASSERT_EQ(copyBlock(reinterpret_cast<const uint8*>(bytes.data()), static_cast<uint32>(bytes.size()), block),
                  2000);
        ASSERT_EQ(device.outputBuffer()->append(block), 2000);
    }

    std::shared_ptr<ScriptedDevice> inner;
    std::shared_ptr<stats::DeviceStatsProvider> statistics;
};

// Read refusals: read size 0 returns 2021, an unopened device returns 2019, and a full input
// buffer returns 2014.
TEST_F(BufferedDeviceTest, ReadRefusals)
{
    struct Case
    {
        const char* name;
        uint32 readSize;
        bool open;
        bool fill;
        int32 expected;
    };
    for (const Case& test : std::vector<Case>{{"no read block", 0, true, false, 2021},
                                              {"not readable", 4, false, false, 2019},
                                              {"input buffer full", 4, true, true, 2014}}) {
        SCOPED_TRACE(test.name);
        // A new inner device for each case keeps scripted reads from reaching the next case.
        inner = std::make_shared<ScriptedDevice>(7);
        // Limit 4 with one 4-byte read fills the input buffer, so the next read meets the limit.
        auto device = make(test.readSize, 4);
        if (test.open) {
            ASSERT_EQ(device->open(), 2000);
        }
        if (test.fill) {
            inner->reads.push_back({2000, "abcd"});
            ASSERT_EQ(device->read(), 2000);
        }
        EXPECT_EQ(device->read(), test.expected);
    }
}

// Each read copies at most readSize bytes into a new block, so the six scripted bytes arrive as
// abcd and ef over two calls. The scripted codes 12002 and 12001 come back unchanged. The
// statistics count only the two successful reads and their six bytes.
TEST_F(BufferedDeviceTest, ReadCopiesIntoNewBlocksAndPassesDeviceStatuses)
{
    auto parent = std::make_shared<comm::stats::StatsNode<DeviceStats>>(QvString(u"device"),
                                                                         std::make_shared<DeviceStats>());
    statistics = std::make_shared<stats::DeviceStatsProvider>(7, parent);
    auto device = make(4, 64);
    ASSERT_EQ(device->open(), 2000);
    // Reads are counted only after attach, and attach needs an open device.
    ASSERT_EQ(device->attach(), 2000);
    inner->reads = {{2000, "abcdef"}, {12002, ""}, {12001, ""}};
    EXPECT_EQ(device->read(), 2000);
    EXPECT_EQ(device->read(), 2000);
    EXPECT_EQ(device->read(), 12002);
    EXPECT_EQ(device->read(), 12001);
    DeviceBuffer& input = *device->inputBuffer();
    EXPECT_EQ(input.blockCount(), 2u);
    EXPECT_EQ(frontBytes(input), "abcd");
    DeviceBuffer::Block first;
    // pop removes the first block, so frontReader then shows the second.
    input.pop(first);
    EXPECT_EQ(frontBytes(input), "ef");
    EXPECT_EQ(statistics->record()->reads, 2u);
    EXPECT_EQ(statistics->record()->bytesRead, 6u);
}

// A write consumes exactly the bytes the inner device accepted. With a write limit of 3, the
// blocks abcde and fg go out as abc, de and fg over three calls, leaving 4 bytes pending after the
// first call.
TEST_F(BufferedDeviceTest, WriteConsumesExactlyTheBytesWritten)
{
    auto device = make();
    EXPECT_EQ(device->write(), 2019) << "not open";
    ASSERT_EQ(device->open(), 2000);
    EXPECT_EQ(device->write(), 2000) << "nothing to send";
    // With nothing queued, write returns 2000 without calling the inner device.
    EXPECT_EQ(inner->writeCalls, 0);
    queueOutput(*device, "abcde");
    queueOutput(*device, "fg");
    inner->writeLimit = 3;
    EXPECT_EQ(device->write(), 2000);
    EXPECT_EQ(inner->written, "abc");
    EXPECT_EQ(device->outputBuffer()->pending(), 4u);
    EXPECT_EQ(device->write(), 2000);
    EXPECT_EQ(device->write(), 2000);
    EXPECT_EQ(inner->written, "abcdefg") << "a write sends from the first block only";
    inner->writeCodes = {12002};
    queueOutput(*device, "h");
    // The inner failure code comes back as is, and the queued byte stays pending.
    EXPECT_EQ(device->write(), 12002);
    EXPECT_EQ(device->outputBuffer()->pending(), 1u);
}

// rebind needs an open device (2021 before open) and a non-null descriptor (2002). A successful
// rebind passes the descriptor to the inner device, whose id then reads 8. A failing inner rebind
// returns its own code and leaves the id at 8.
TEST_F(BufferedDeviceTest, RebindAndShutdown)
{
    auto device = make();
    const auto next = std::make_shared<DeviceDescriptor>(8);
    EXPECT_EQ(device->rebind(next), 2021) << "not open";
    ASSERT_EQ(device->open(), 2000);
    EXPECT_EQ(device->rebind(nullptr), 2002);
    EXPECT_EQ(device->rebind(next), 2000);
    ASSERT_EQ(inner->rebinds.size(), 1u);
    EXPECT_EQ(device->getId(), 8) << "the inner device took the new connection";
    inner->rebindCode = 2010;
    EXPECT_EQ(device->rebind(std::make_shared<DeviceDescriptor>(9)), 2010);
    EXPECT_EQ(device->getId(), 8);
    // shutdownRead closes only the read direction, so the device stays writable.
    EXPECT_EQ(device->shutdownRead(), 2000);
    EXPECT_FALSE(device->isReadable());
    EXPECT_TRUE(device->isWritable());
    EXPECT_EQ(device->close(), 2000);
    EXPECT_FALSE(inner->isOpen());
}

TEST(DeviceStatsProviderTest, AttachCountsAndDetach)
{
    auto parent =
        std::make_shared<comm::stats::StatsNode<DeviceStats>>(QvString(u"device"), std::make_shared<DeviceStats>());
    auto& aggregate = *dynamic_cast<DeviceStats*>(parent->value());
    std::vector<int32> heard;
    const auto listener = [&heard](int32 attached) { heard.push_back(attached); };

    // attach returns 2022 for a negative id and 2002 for a parent with no DeviceStats aggregate.
    // The listener is called in neither case.
    EXPECT_EQ(stats::DeviceStatsProvider(-1, parent, listener).attach(), 2022);
    auto bare = std::make_shared<comm::stats::StatsNode<comm::stats::NilStats>>(QvString(u"bare"), nullptr);
    EXPECT_EQ(stats::DeviceStatsProvider(3, bare, listener).attach(), 2002) << "no aggregate at the parent";
    EXPECT_TRUE(heard.empty());

    stats::DeviceStatsProvider provider(42, parent, listener);
    // This count is made while detached and is dropped, so it never shows in the totals below.
    provider.addRead(5);
    EXPECT_EQ(aggregate.reads, 0u) << "nothing is counted while detached";
    ASSERT_EQ(provider.attach(), 2000);
    // A second attach returns 2000 without calling the listener again, so the listener hears 1
    // only once.
    EXPECT_EQ(provider.attach(), 2000);
    EXPECT_EQ(heard, std::vector<int32>{1});
    ASSERT_NE(parent->find(QvString(u"42")), nullptr);
    // Each addRead adds one read and its bytes to both the provider's record and the parent
    // aggregate: 10 plus 6 gives 2 reads and 16 bytes.
    provider.addRead(10);
    provider.addRead(6);
    provider.addWrite(3);
    EXPECT_EQ(provider.record()->reads, 2u);
    EXPECT_EQ(provider.record()->bytesRead, 16u);
    EXPECT_EQ(provider.record()->writes, 1u);
    EXPECT_EQ(provider.record()->bytesWritten, 3u);
    EXPECT_EQ(aggregate.reads, 2u);
    EXPECT_EQ(aggregate.bytesRead, 16u);
    EXPECT_EQ(aggregate.writes, 1u);
    EXPECT_EQ(aggregate.bytesWritten, 3u);
    // detach removes the child named 42 and calls the listener with 0.
    provider.detach();
    EXPECT_EQ(parent->find(QvString(u"42")), nullptr);
    EXPECT_EQ(heard, (std::vector<int32>{1, 0}));
    EXPECT_FALSE(provider.isAttached());
}

TEST(DeviceStatsProviderTest, DeviceAttachNeedsAnOpenDeviceAndStatistics)
{
    auto parent =
        std::make_shared<comm::stats::StatsNode<DeviceStats>>(QvString(u"device"), std::make_shared<DeviceStats>());
    auto inner = std::make_shared<ScriptedDevice>(7);
    auto statistics = std::make_shared<stats::DeviceStatsProvider>(7, parent);
    BufferedDevice device(inner, statistics, 4, 8);
    // Device attach returns 2019 before open and 2021 for a device built without a statistics
    // provider. Otherwise attach and detach pass through to the provider.
    EXPECT_EQ(device.attach(), 2019);
    ASSERT_EQ(device.open(), 2000);
    EXPECT_EQ(device.attach(), 2000);
    EXPECT_TRUE(statistics->isAttached());
    EXPECT_EQ(device.detach(), 2000);
    EXPECT_FALSE(statistics->isAttached());

    BufferedDevice without(std::make_shared<ScriptedDevice>(8), nullptr, 4, 8);
    ASSERT_EQ(without.open(), 2000);
    EXPECT_EQ(without.attach(), 2021);
}

} // namespace
} // namespace comm::io::device
