/*
 * Tests the composite reader, which reads a list of inner readers one after another as a single
 * source. Block readers supply real data. LateReader answers a time-out on every read, records its
 * start and stop calls and can wake the listener. The tests follow the path through addReader,
 * getSize, reservePrefix, start, readNext, unread, rewind and stop. They check that results and
 * listener calls from inner readers reach the caller.
 */
#include "sockets/JScheduler/Readers/JAsyncCompositeReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sockets/JScheduler/Readers/JAsyncBlockReader.h"
#include "sockets/JScheduler/Readers/JAsyncBuffer.h"

namespace sockets::jscheduler {
namespace j_async_composite_reader_test {
namespace {

// Uses EXPECT instead of ASSERT because the ASSERT macros need a void function; the default chunk
// size of 64 holds each short text in one chunk.
std::shared_ptr<JAsyncBlockReader> blockReader(const std::string& text, uint32 chunkSize = 64)
{
    auto reader = std::make_shared<JAsyncBlockReader>();
    EXPECT_TRUE(reader->setData(QvMemBlock(text.data(), static_cast<uint32>(text.size())), chunkSize).succeeded());
    return reader;
}

std::string dataOf(const JAsyncBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.getData()), buffer.getLength());
}

// Gathers bytes until the first result that is not a success, and reports anything but eEnd as a
// failure.
std::string readAll(IAsyncSourceReader& reader)
{
    std::string bytes;
    std::shared_ptr<JAsyncBuffer> buffer;
    QvResult result;
    while ((result = reader.readNext(buffer)).succeeded()) bytes += dataOf(*buffer);
    EXPECT_EQ(QvError::eEnd, result.getCode());
    return bytes;
}

// A reader whose data comes later: it answers a failure until told otherwise,
// remembers how it was started and can tell its listener that data is there.
class LateReader final : public JAsyncReaderBase
{
public:
    QvResult getSize(uint64& size) override
    {
        size = 3;
        return QvResult(QvError::eNoError);
    }
    QvResult reservePrefix(uint32) override { return QvResult(QvError::eNoError); }
    QvResult start(uint32 readId, std::weak_ptr<IAsyncSourceReaderListener> listener) override
    {
        // Keeps the read id so a test can see when the composite started this reader; stop sets it
        // back to 0.
        startedWith = readId;
        _listener = std::move(listener);
        return QvResult(QvError::eNoError);
    }
    void stop() override { startedWith = 0; }
    QvResult readNext(std::shared_ptr<JAsyncBuffer>&) override { return QvResult(QvError::eTimeout); }
    void unread(const std::shared_ptr<JAsyncBuffer>&) override {}
    void releaseBuffer(const std::shared_ptr<JAsyncBuffer>&) override {}
    QvResult rewind() override { return QvResult(QvError::eNoError); }

    void announce()
    {
        // The listener is held weakly, so once its last owner lets go the call is skipped.
        if (auto listener = _listener.lock()) listener->onDataAvailable();
    }

    uint32 startedWith = 0;

private:
    std::weak_ptr<IAsyncSourceReaderListener> _listener;
};

class CountingListener final : public IAsyncSourceReaderListener
{
public:
    void onDataAvailable() override { ++calls; }
    int calls = 0;
};

TEST(JAsyncCompositeReaderTest, ReadsThroughEveryReaderInOrder)
{
    auto composite = std::make_shared<JAsyncCompositeReader>();
    // The empty first reader gives no buffer, so the first read already returns the second
    // reader's data.
    ASSERT_TRUE(composite->addReader(blockReader("")).succeeded());
    ASSERT_TRUE(composite->addReader(blockReader("hello")).succeeded());
    ASSERT_TRUE(composite->start(5, {}).succeeded());

    std::shared_ptr<JAsyncBuffer> buffer;
    ASSERT_TRUE(composite->readNext(buffer).succeeded());
    EXPECT_EQ("hello", dataOf(*buffer));
    EXPECT_EQ(QvError::eEnd, composite->readNext(buffer).getCode());
    // Further reads past the end keep answering eEnd.
    EXPECT_EQ(QvError::eEnd, composite->readNext(buffer).getCode());

    auto longer = std::make_shared<JAsyncCompositeReader>();
    ASSERT_TRUE(longer->addReader(blockReader("abcdefg", 3)).succeeded());
    ASSERT_TRUE(longer->addReader(blockReader("", 3)).succeeded());
    ASSERT_TRUE(longer->addReader(blockReader("hijk", 3)).succeeded());
    uint64 size = 0;
    ASSERT_TRUE(longer->getSize(size).succeeded());
    // The three readers hold 7 + 0 + 4 bytes.
    EXPECT_EQ(11u, size);
    ASSERT_TRUE(longer->start(1, {}).succeeded());
    // The chunks abc, def and g come first, nothing comes from the empty reader, and then hij and
    // k follow, all joined in order.
    EXPECT_EQ("abcdefghijk", readAll(*longer));

    // Rewind starts from the first reader again; unread goes to the current one.
    ASSERT_TRUE(longer->rewind().succeeded());
    ASSERT_TRUE(longer->readNext(buffer).succeeded());
    longer->unread(buffer);
    // The unread abc is read again first, so the whole text comes out once more.
    EXPECT_EQ("abcdefghijk", readAll(*longer));
}

TEST(JAsyncCompositeReaderTest, WithoutReadersItEndsAtOnce)
{
    auto composite = std::make_shared<JAsyncCompositeReader>();
    // Starting with no readers succeeds, and the first read ends.
    EXPECT_TRUE(composite->start(1, {}).succeeded());
    std::shared_ptr<JAsyncBuffer> buffer;
    EXPECT_EQ(QvError::eEnd, composite->readNext(buffer).getCode());
    // A reader added after the end is not read in this run.
    ASSERT_TRUE(composite->addReader(blockReader("late")).succeeded());
    EXPECT_EQ(QvError::eEnd, composite->readNext(buffer).getCode());
}

TEST(JAsyncCompositeReaderTest, ReservationReachesEveryReaderAndItsFailureIsPassedUp)
{
    auto first = blockReader("first", 32);
    auto second = blockReader("second", 8);
    auto composite = std::make_shared<JAsyncCompositeReader>();
    ASSERT_TRUE(composite->addReader(first).succeeded());
    ASSERT_TRUE(composite->addReader(second).succeeded());

    // The reservation is passed to each inner reader, so buffers from both readers start 4 bytes
    // into their store.
    ASSERT_TRUE(composite->reservePrefix(4).succeeded());
    ASSERT_TRUE(composite->start(2, {}).succeeded());
    std::shared_ptr<JAsyncBuffer> buffer;
    ASSERT_TRUE(composite->readNext(buffer).succeeded());
    EXPECT_EQ(4u, buffer->getDataStart());
    ASSERT_TRUE(composite->readNext(buffer).succeeded());
    EXPECT_EQ(4u, buffer->getDataStart());
    // The second reader's 8-byte chunks keep 4 bytes of data after the room, hence seco.
    EXPECT_EQ("seco", dataOf(*buffer));

    // The first reader's 32-byte chunks would take 8 bytes of room, so the refusal below comes
    // from the second reader and is passed up.
    composite->stop();
    // 4 + 4 reaches the second reader's chunk size of 8.
    EXPECT_EQ(QvError::eTooLong, composite->reservePrefix(4).getCode());
}

TEST(JAsyncCompositeReaderTest, InnerReadersReportThroughTheComposite)
{
    auto late = std::make_shared<LateReader>();
    auto composite = std::make_shared<JAsyncCompositeReader>();
    ASSERT_TRUE(composite->addReader(blockReader("ab")).succeeded());
    ASSERT_TRUE(composite->addReader(late).succeeded());
    auto listener = std::make_shared<CountingListener>();
    // Inner readers reach this listener through the composite.
    ASSERT_TRUE(composite->start(9, listener).succeeded());

    std::shared_ptr<JAsyncBuffer> buffer;
    ASSERT_TRUE(composite->readNext(buffer).succeeded());
    // The second reader is started with the composite's read id when the first ends,
    // and its "nothing yet" comes back as it is.
    EXPECT_EQ(0u, late->startedWith);
    EXPECT_EQ(QvError::eTimeout, composite->readNext(buffer).getCode());
    EXPECT_EQ(9u, late->startedWith);

    // The late reader's wake-up reaches the test's listener once.
    late->announce();
    EXPECT_EQ(1, listener->calls);
    listener.reset();
    // With the listener gone, the second wake-up has no one to reach; the test only needs the call
    // to return.
    late->announce();

    // Stopping the composite stops the inner reader that was started.
    composite->stop();
    EXPECT_EQ(0u, late->startedWith);
}

TEST(JAsyncCompositeReaderTest, NullReaderIsRefused)
{
    JAsyncCompositeReader composite;
    EXPECT_EQ(QvError::eBadParameter, composite.addReader(nullptr).getCode());
}

} // namespace
} // namespace j_async_composite_reader_test
} // namespace sockets::jscheduler
