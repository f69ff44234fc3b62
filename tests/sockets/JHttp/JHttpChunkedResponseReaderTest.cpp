/*
 * Tests the chunked body decoder over a real connected socket pair. decodeChunkedPieces sends wire
 * text piece by piece from the server end and waits until the client end is readable. It then
 * drains the reader until the reader reports done, fails with something other than a timeout, or
 * the pieces run out. The tests compare the decoded body, the last result and the trailers.
 * Several also check that one whole delivery and a byte-at-a-time delivery give the same code,
 * message, done flag, partial body and trailers.
 */
#include "sockets/JHttp/JHttpChunkedResponseReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tests/sockets/JScheduler/Socket/SocketTestSupport.h"

namespace sockets::jhttp {
namespace {

using namespace jscheduler::sockettest;

// Collects one decode run: result is the last read's result, and done becomes true only once the
// last chunk and its trailers have been taken.
struct ChunkedDecodeOutcome
{
    std::string body;
    QvResult result;
    bool done = false;
    JHttpHeaderList trailers;
};

// Sends the pieces one by one, decoding after each (as readable events would), with
// a decode buffer of the given capacity.
ChunkedDecodeOutcome decodeChunkedPieces(const std::vector<std::string>& pieces, uint32 capacity = 4096,
                                         bool closeAfter = false)
{
    ConnectedSocket pair = connectSocket();
    // The loop below treats eTimeout as "needs the next piece", so the reader must return it once
    // the buffered bytes are used up instead of blocking.
    pair.client->setOption(jscheduler::JSocket::eOptionIoTimeout, -1);
    JHttpChunkedResponseReader reader(pair.client);
    ChunkedDecodeOutcome outcome;
    std::vector<uint8> buffer(capacity);
    // Appends count bytes after every call, even a failing one, so body bytes decoded before an
    // error are kept; any failure, eTimeout included, ends the drain.
    auto drain = [&]() {
        for (;;) {
            uint32 count = 0;
            outcome.result = reader.read(buffer.data(), capacity, count, outcome.done);
            outcome.body.append(reinterpret_cast<const char*>(buffer.data()), count);
            if (outcome.done || outcome.result.failed()) return;
        }
    };
    for (const std::string& piece : pieces) {
        sendText(pair.server, piece);
        // Wait until the piece is readable, then decode what is there.
        EXPECT_TRUE(nettest::waitFor(pair.client->getSocketHandle(), true, false, false).readable);
        drain();
        // Only eTimeout lets the next piece be sent; done, eEnd or a framing error ends the run
        // with that result.
        if (outcome.done || outcome.result.getCode() != QvError::eTimeout) break;
    }
    // Closing the server side makes a body still open at the end see end of stream, so unfinished
    // wires end the same way in both delivery modes.
    if (closeAfter && !outcome.done) {
        pair.server.close();
        drain();
    }
    // Trailers are taken even from failed runs, so the whole and split runs can be compared on
    // what each collected.
    outcome.trailers = reader.trailers();
    return outcome;
}

TEST(JHttpChunkedResponseReaderTest, DecodesSizesWithExtensionsAndTrailers)
{
    const ChunkedDecodeOutcome outcome = decodeChunkedPieces(
        {"5;name=value\r\nhello\r\nA\r\n0123456789\r\n0\r\nX-Sum: 1\r\nX-Long: a\r\n  b\r\nX-Empty:\r\n\r\n"});
    ASSERT_TRUE(outcome.done) << outcome.result.getCode();
    EXPECT_EQ("hello0123456789", outcome.body);
    const JHttpHeaderList expected{{u"X-Sum", u"1"}, {u"X-Long", u"a\r\n  b"}, {u"X-Empty", u""}};
    EXPECT_TRUE(outcome.trailers == expected);
}

TEST(JHttpChunkedResponseReaderTest, LastChunkWithoutTrailersGivesAnEmptyList)
{
    const ChunkedDecodeOutcome outcome = decodeChunkedPieces({"0\r\n\r\n"});
    EXPECT_TRUE(outcome.done);
    EXPECT_EQ("", outcome.body);
    EXPECT_TRUE(outcome.trailers.empty());
}

TEST(JHttpChunkedResponseReaderTest, PiecesAcrossEventsDecodeLikeOneDelivery)
{
    // "1a" is hex for 26, the alphabet's length. The split run also uses a 3-byte decode buffer,
    // so chunks straddle both delivery and buffer boundaries.
    const std::string wire = "4\r\nabcd\r\n1a;x\r\nabcdefghijklmnopqrstuvwxyz\r\n0\r\nT: v\r\n\r\n";
    std::vector<std::string> bytes;
    for (char c : wire) bytes.emplace_back(1, c);
    const ChunkedDecodeOutcome whole = decodeChunkedPieces({wire});
    const ChunkedDecodeOutcome split = decodeChunkedPieces(bytes, 3);
    ASSERT_TRUE(whole.done);
    ASSERT_TRUE(split.done) << split.result.getCode();
    EXPECT_EQ("abcdabcdefghijklmnopqrstuvwxyz", whole.body);
    EXPECT_EQ(whole.body, split.body);
    EXPECT_TRUE(whole.trailers == split.trailers);
}

// Keeps each UTF-16 unit as one char, which is enough to compare ASCII error messages.
std::string narrowed(std::u16string_view text)
{
    return std::string(text.begin(), text.end());
}

TEST(JHttpChunkedResponseReaderTest, FramingLinesTakenFromReadAheadBytesAnswerAsLinesReadOneByOne)
{
    // Delivered whole, the size lines and chunk ends are taken from the bytes read
    // ahead; delivered a byte at a time, each is read as a line.
    using namespace std::string_literals;
    // Gives a size line of exactly length bytes before its line end: "3;" plus length minus 2
    // 'e's, probing 254, 255 and 256.
    const auto sizeLineOf = [](std::size_t length) { return "3;" + std::string(length - 2, 'e'); };
    // The wires cover bare LF line ends, a stray CR, a NUL after the size or after chunk data, a
    // size that is never delivered, leading zeros, long size lines, and padding after chunk data
    // longer than a line.
    const std::string wires[] = {
        "5\r\nhello\r\n0\r\n\r\n",
        "5\nhello\n0\nT: v\n\n",
        "5\r\r\nhello\r\n0\r\n\r\n",
        "5\0junk\r\nhello\r\n0\r\n\r\n"s,
        "3\r\nabc\0\r\n0\r\n\r\n"s,
        "3\r\nabc\0x\r\n0\r\n\r\n"s,
        "ffffffff\r\nab",
        "000000003\r\nabc\r\n0\r\n\r\n",
        sizeLineOf(254) + "\r\nabc\r\n0\r\n\r\n",
        sizeLineOf(255) + "\r\nabc\r\n0\r\n\r\n",
        sizeLineOf(256) + "\r\nabc\r\n0\r\n\r\n",
        sizeLineOf(255) + "\nabc\n0\n\n",
        sizeLineOf(256) + "\nabc\n0\n\n",
        "3\r\nabc" + std::string(300, ' ') + "\r\n",
    };
    for (const std::string& wire : wires) {
        std::vector<std::string> bytes;
        for (char c : wire) bytes.emplace_back(1, c);
        const ChunkedDecodeOutcome whole = decodeChunkedPieces({wire}, 4096, true);
        const ChunkedDecodeOutcome split = decodeChunkedPieces(bytes, 4096, true);
        const std::string shown = ::testing::PrintToString(wire.substr(0, 24));
        EXPECT_EQ(whole.result.getCode(), split.result.getCode()) << shown;
        EXPECT_EQ(narrowed(whole.result.getMessage()), narrowed(split.result.getMessage())) << shown;
        EXPECT_EQ(whole.done, split.done) << shown;
        EXPECT_EQ(whole.body, split.body) << shown;
        EXPECT_TRUE(whole.trailers == split.trailers) << shown;
    }
}

TEST(JHttpChunkedResponseReaderTest, FramingFaults)
{
    struct Case
    {
        const char* wire;
        int32 code;
        const char16_t* text;
    };
    // The cases are a size line of blanks or of only an extension, a byte where the chunk's CRLF
    // must come, a leading-blank trailer with nothing to continue, and a trailer with an empty
    // name.
    const Case cases[] = {
        {"   \r\n", QvError::eBadProtocol, u"Chunk size missing"},
        {";ext\r\n", QvError::eBadProtocol, u"Chunk size missing"},
        {"3\r\nabcX\r\n", QvError::eBadProtocol, u"Unexpected data following chunk"},
        {"0\r\n  folded\r\n\r\n", QvError::eBadFormat, u"Unexpected continuation header"},
        {"0\r\n: v\r\n\r\n", QvError::eBadFormat, u"Invalid trailer header"},
    };
    for (const Case& c : cases) {
        const ChunkedDecodeOutcome outcome = decodeChunkedPieces({c.wire});
        EXPECT_EQ(c.code, outcome.result.getCode()) << c.wire;
        // find gives a negative index when the text is absent, so >= 0 means the message contains
        // it.
        EXPECT_TRUE(QvString(outcome.result.getMessage()).find(c.text) >= 0) << c.wire;
    }
}

TEST(JHttpChunkedResponseReaderTest, OverlongSizeLineRestIsSkippedAndCloseEndsTheBody)
{
    // The 600-byte extension is longer than the reader keeps of a size line; its rest is skipped
    // and "xyz" still decodes. The chunk "2\r\nab" is complete but no last chunk follows, so the
    // close gives eEnd with done false and body "xyzab".
    const std::string longExtension = "3;" + std::string(600, 'e') + "\r\nxyz\r\n";
    const ChunkedDecodeOutcome outcome = decodeChunkedPieces({longExtension + "2\r\nab"}, 4096, true);
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ("xyzab", outcome.body);
    EXPECT_EQ(QvError::eEnd, outcome.result.getCode());
}

} // namespace
} // namespace sockets::jhttp
