/*
 * Tests the encoder that wraps an inner block reader and frames each inner block as one HTTP
 * chunk. ScriptedHttpBlockReader hands out preset blocks with the prefix room the encoder asks for
 * through reservePrefix, and it counts releaseBuffer and stop calls. The tests check that the size
 * line and CRLF surround each block and that the closing chunk follows the inner reader's eEnd.
 * They also check that pushed-back and rewound blocks come again and that an empty inner block is
 * refused.
 */
#include "sockets/JHttp/JHttpChunkedStreamEncoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JScheduler/Readers/JAsyncBuffer.h"

namespace sockets::jhttp {
namespace {

using jscheduler::JAsyncBuffer;

// Hands out the given blocks, each with the reserved prefix room; counts releases.
class ScriptedHttpBlockReader final : public jscheduler::JAsyncReaderBase
{
public:
    explicit ScriptedHttpBlockReader(std::vector<std::string> blocks) : _blocks(std::move(blocks)) {}

    QvResult getSize(uint64& size) override
    {
        size = 0;
        return QvResult(QvError::eNotFound);
    }
    QvResult reservePrefix(uint32 size) override
    {
        // Adds rather than sets, so every reservePrefix call widens the room each later block gets
        // in front of its data.
        prefix += size;
        return QvResult(QvError::eNoError);
    }
    QvResult start(uint32, std::weak_ptr<jscheduler::IAsyncSourceReaderListener>) override
    {
        _next = 0;
        return QvResult(QvError::eNoError);
    }
    void stop() override { ++stops; }
    QvResult readNext(std::shared_ptr<JAsyncBuffer>& buffer) override
    {
        // Returns eEnd once every scripted block has been served; start and rewind reset the index
        // to the first block.
        if (_next == _blocks.size()) return QvResult(QvError::eEnd);
        const std::string& bytes = _blocks[_next++];
        auto block = std::make_shared<JAsyncBuffer>();
        // Allocates room plus data, then reserves the room so getData starts after it and the
        // encoder has space in front for the size line.
        block->allocate(prefix + static_cast<uint32>(bytes.size()));
        block->reservePrefix(prefix);
        if (!bytes.empty()) std::memcpy(block->getData(), bytes.data(), bytes.size());
        block->setLength(static_cast<uint32>(bytes.size()));
        buffer = block;
        return QvResult(QvError::eNoError);
    }
    void unread(const std::shared_ptr<JAsyncBuffer>&) override {}
    void releaseBuffer(const std::shared_ptr<JAsyncBuffer>&) override { ++releases; }
    QvResult rewind() override
    {
        _next = 0;
        return QvResult(QvError::eNoError);
    }

    uint32 prefix = 0;
    int releases = 0;
    int stops = 0;

private:
    std::vector<std::string> _blocks;
    std::size_t _next = 0;
};

std::string chunkBlockText(const JAsyncBuffer& block)
{
    return std::string(reinterpret_cast<const char*>(block.getData()), block.getLength());
}

TEST(JHttpChunkedStreamEncoderTest, EveryInnerBlockBecomesOneChunkThenTheClosingChunk)
{
    const std::string a(10, 'a'), b(300, 'b'), c(1, 'c');
    auto inner = std::make_shared<ScriptedHttpBlockReader>(std::vector<std::string>{a, b, c});
    JHttpChunkedStreamEncoder encoder;
    ASSERT_TRUE(encoder.init(inner).succeeded());
    // Each block carries 16 bytes of room in front for its size line.
    EXPECT_EQ(16u, inner->prefix);
    // size starts at 7 to show that getSize overwrites it with 0 when the length is unknown.
    uint64 size = 7;
    EXPECT_EQ(QvError::eNotFound, encoder.getSize(size).getCode());
    EXPECT_EQ(0u, size);
    ASSERT_TRUE(encoder.start(1, {}).succeeded());

    std::vector<std::string> chunks;
    std::shared_ptr<JAsyncBuffer> block;
    while (encoder.readNext(block).getCode() == QvError::eNoError) {
        chunks.push_back(chunkBlockText(*block));
        encoder.releaseBuffer(block);
    }
    // Sizes are written in hex, so 10 becomes "a", 300 becomes "12c" and 1 stays "1". The closing
    // "0\r\n\r\n" comes after the last inner block.
    const std::vector<std::string> expected{"a\r\n" + a + "\r\n", "12c\r\n" + b + "\r\n", "1\r\nc\r\n",
                                            "0\r\n\r\n"};
    EXPECT_EQ(expected, chunks);
    EXPECT_EQ(QvError::eEnd, encoder.readNext(block).getCode());
    // The closing block stays with the encoder.
    EXPECT_EQ(3, inner->releases);
}

TEST(JHttpChunkedStreamEncoderTest, PushedBackBlockComesAgainAndRewindServesTheBodyAgain)
{
    auto inner = std::make_shared<ScriptedHttpBlockReader>(std::vector<std::string>{"xy"});
    JHttpChunkedStreamEncoder encoder;
    ASSERT_TRUE(encoder.init(inner).succeeded());
    ASSERT_TRUE(encoder.start(1, {}).succeeded());
    std::shared_ptr<JAsyncBuffer> block;
    ASSERT_TRUE(encoder.readNext(block).succeeded());
    // After unread, the next readNext must return the same buffer object already framed, with no
    // second size line added.
    encoder.unread(block);
    std::shared_ptr<JAsyncBuffer> again;
    ASSERT_TRUE(encoder.readNext(again).succeeded());
    EXPECT_EQ(block, again);
    EXPECT_EQ("2\r\nxy\r\n", chunkBlockText(*again));
    ASSERT_TRUE(encoder.readNext(block).succeeded());
    EXPECT_EQ("0\r\n\r\n", chunkBlockText(*block));
    // After the closing chunk, rewind restarts the inner reader so the body is served again from
    // its first block.
    ASSERT_TRUE(encoder.rewind().succeeded());
    ASSERT_TRUE(encoder.readNext(block).succeeded());
    EXPECT_EQ("2\r\nxy\r\n", chunkBlockText(*block));
}

TEST(JHttpChunkedStreamEncoderTest, EmptyInnerBlockIsRefused)
{
    auto inner = std::make_shared<ScriptedHttpBlockReader>(std::vector<std::string>{"", "z"});
    JHttpChunkedStreamEncoder encoder;
    ASSERT_TRUE(encoder.init(inner).succeeded());
    ASSERT_TRUE(encoder.start(1, {}).succeeded());
    std::shared_ptr<JAsyncBuffer> block;
    // A zero-size chunk marks the end of a chunked body, so an empty block cannot be sent as data;
    // the first block already fails with eUnexpected, before "z".
    const QvResult result = encoder.readNext(block);
    EXPECT_EQ(QvError::eUnexpected, result.getCode());
    EXPECT_GE(QvString(result.getMessage()).find(u"Chunked encoding of empty buffer"), 0);
}

} // namespace
} // namespace sockets::jhttp
