// The gateway peer's RPC side against hand-written bytes of the endpoint's wire.
#include "tests/support/GatewayRpcSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/Shared/Container/QvXMLArchive.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "tests/support/WideText.h"

namespace gateway_rpc_session_test {

using qvtest::GatewayRpcMode;
using qvtest::GatewayRpcOptions;
using qvtest::GatewayRpcSession;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Prolog that every qvxml text in these tests begins with: request headers, request parameters,
// answer headers and answer bodies.
const std::string kHead = "<?xml version=\"1.0\"?><qvxml>";

// Both strings are pasted in as they are, so value must already be qvxml markup such as
// "<int>0</int>", with any special characters escaped by the caller.
std::string member(const std::string& name, const std::string& value)
{
    return "<member><name>" + name + "</name><value>" + value + "</value></member>";
}

// The qvxml text of a request header as our client writes it (members in name order).
std::string requestHeader(const std::string& service, const std::string& procedure, int messageId, int xmlLength)
{
    // The timeout of 30 and the priority carried in the frame are what the recorded request is
    // later checked against. xmlLength must be the byte size of the parameter text placed right
    // after this header, because that is how the peer finds where the header ends and the body
    // begins.
    return kHead + "<struct>" + member("contentType", "<string>xml</string>") + member("procedure", "<string>" + procedure + "</string>") +
           member("requestRoute", "<struct>" + member("currentHop", "<int>0</int>") +
                                      member("messageId", "<int>" + std::to_string(messageId) + "</int>") +
                                      member("timeout", "<int>30</int>") + "</struct>") +
           member("service", "<string>" + service + "</string>") +
           member("xmlBodyLength", "<int>" + std::to_string(xmlLength) + "</int>") + "</struct></qvxml>";
}

void appendBigEndian(Bytes& out, std::uint32_t value, int count)
{
    // Writes the low count bytes of value, most significant first. For example, value 0x0102 with
    // count 4 appends 00 00 01 02, and with count 2 appends 01 02.
    for (int shift = 8 * (count - 1); shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// One unfragmented frame of channel {1, 4}, byte by byte: wide prelude,
// protocol byte 1, "deprecated" data field (the payload length), acknowledgements.
Bytes frameOnChannelFour(const Bytes& payload, std::uint16_t acks)
{
    // Fourteen header bytes: protocol 1, the payload length in two bytes (only its low 16 bits
    // fit), the acknowledgement count in two bytes, the channel numbers 1 and 4 as four-byte
    // big-endian values, and a closing 0x00 for "no fragment".
    const Bytes headers{0x01, static_cast<std::uint8_t>(payload.size() >> 8), static_cast<std::uint8_t>(payload.size()),
                        static_cast<std::uint8_t>(acks >> 8), static_cast<std::uint8_t>(acks), 0, 0, 0, 1, 0, 0, 0, 4,
                        0x00};
    Bytes frame;
    // The leading length counts the whole frame, including its own four bytes and the header-count
    // byte. For example, a 200-byte payload gives 5 + 14 + 200 = 219.
    appendBigEndian(frame, static_cast<std::uint32_t>(5 + headers.size() + payload.size()), 4);
    frame.push_back(static_cast<std::uint8_t>(headers.size()));
    frame.insert(frame.end(), headers.begin(), headers.end());
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

// One request frame, byte by byte: wide prelude, protocol byte 1, "deprecated"
// data field (the payload length), acknowledgements, channel {1, 4}, no fragment.
Bytes requestFrame(const std::string& service, const std::string& procedure, int messageId, std::uint16_t acks = 0)
{
    // A single string parameter x = "ABC!". ModesAnswerHandWrittenRequests reads it back from the
    // recorded request to show the body was split off at xmlBodyLength.
    const std::string params = kHead + "<struct>" + member("x", "<string>ABC!</string>") + "</struct></qvxml>";
    const std::string header = requestHeader(service, procedure, messageId, static_cast<int>(params.size()));
    // Payload layout: a leading byte 1, the header length as four big-endian bytes, the header
    // text, then the parameter text with nothing in between.
    Bytes payload{1};
    appendBigEndian(payload, static_cast<std::uint32_t>(header.size()), 4);
    payload.insert(payload.end(), header.begin(), header.end());
    payload.insert(payload.end(), params.begin(), params.end());

    return frameOnChannelFour(payload, acks);
}

// A six-byte frame: length 6, header count 1, and the single header byte 0xFF. The session both
// accepts this and sends it back as its keep-alive.
const Bytes kKeepAlive{0, 0, 0, 6, 1, 0xFF};
// A ten-byte frame with five header bytes: protocol 1 followed by four bytes that carry an
// acknowledgement of one frame. The session answers a lone request frame with this when it has no
// reply to send yet. Changing the protocol byte to 2 makes it foreign (see
// ForeignBytesCloseTheConnection).
const Bytes kBareAckOfOne{0, 0, 0, 10, 5, 0x01, 0, 0, 0, 1};

// What the peer sent back, frame by frame.
struct Reply {
    // qvResult and ranges keep their defaults when the answer has no body, as with the 8102 and
    // 8200 error answers.
    std::int32_t rpcError = 0;
    std::int32_t qvResult = 0;
    std::string ranges;
    std::uint16_t acknowledgements = 0;
    std::int32_t channelSecond = 0;
    std::int32_t messageId = 0;
};

std::vector<Reply> repliesIn(const Bytes& bytes, int& bareAcks)
{
    // Reads the peer's output with the same wire description the session uses. It splits the
    // output into frames and skips frames readChannelPacket refuses. bareAcks is reset and then
    // receives the sum of the counts from bare acknowledgement frames. Every other packet becomes
    // one Reply, in frame order.
    const auto wire = GatewayRpcSession::endpointWire();
    qvtest::rpcwire::FrameReader reader(wire);
    std::vector<qvtest::rpcwire::Frame> frames;
    EXPECT_TRUE(reader.feed(bytes, frames));
    std::vector<Reply> replies;
    bareAcks = 0;
    for (const auto& frame : frames) {
        qvtest::rpcwire::ChannelPacket packet;
        bool bareAck = false;
        if (!qvtest::rpcwire::readChannelPacket(wire, frame, packet, bareAck)) continue;
        if (bareAck) {
            bareAcks += packet.acknowledgements;
            continue;
        }
        qvtest::rpcwire::WireMessage message;
        EXPECT_TRUE(qvtest::rpcwire::readMessage(packet.payload, message));
        Reply reply;
        reply.acknowledgements = packet.acknowledgements;
        reply.channelSecond = packet.channelSecond;
        QvResult rpcError;
        // rpcError comes from the answer header, and messageId comes from the header's
        // responseRoute container, which is the counterpart of the request's requestRoute.
        message.header.getResult(u"rpcError", rpcError);
        reply.rpcError = rpcError.getCode();
        QvContainer route;
        message.header.getContainer(u"responseRoute", route);
        route.getInt32(u"messageId", reply.messageId);
        // The body text has its four-byte big-endian length put in front before it is stored and
        // loaded, so the archive reads a counted text.
        if (!message.body.empty()) {
            Bytes counted;
            appendBigEndian(counted, static_cast<std::uint32_t>(message.body.size()), 4);
            counted.insert(counted.end(), message.body.begin(), message.body.end());
            QvMemStore stored;
            stored.write(counted.data(), static_cast<uint32>(counted.size()), 0);
            QvMemReader xmlReader(stored);
            QvContainer answer;
            QvXMLArchive archive(answer.getAllocator());
            // 2000 is the result code these tests treat as success everywhere: archive loads,
            // getString calls, and the qvResult inside an answer.
            EXPECT_EQ(archive.load(answer, xmlReader).getCode(), 2000);
            QvResult qvResult;
            answer.getResult(u"qvResult", qvResult);
            reply.qvResult = qvResult.getCode();
            QvContainer params;
            QvString ranges;
            answer.getContainer(u"params", params);
            // Only the getWizardIPRanges answer carries this member. For other procedures the test
            // expects ranges to stay empty.
            params.getString(u"WizardIPRanges", ranges);
            reply.ranges = qvtest::utf8(ranges);
        }
        replies.push_back(reply);
    }
    return replies;
}

TEST(GatewayRpcSessionTest, ModesAnswerHandWrittenRequests)
{
    // Each mode gets the same request with message id 7 twice, the second time as a resend.
    // rpcErrors lists the answer codes in arrival order. For example, placeholder-first answers
    // 8100 the first time and 8000 to the resend, and an unknown procedure gets 8102 both times.
    struct Case {
        const char* name;
        GatewayRpcMode mode;
        const char* procedure;
        std::vector<std::int32_t> rpcErrors;  // answers to the request and its resend
        bool closes;
    };
    const Case cases[] = {
        {"answer", GatewayRpcMode::eAnswer, "test", {8000, 8000}, false},
        {"ranges", GatewayRpcMode::eAnswer, "getWizardIPRanges", {8000, 8000}, false},
        {"placeholder first", GatewayRpcMode::ePlaceholderFirst, "test", {8100, 8000}, false},
        {"error class", GatewayRpcMode::eErrorClass, "test", {8200, 8200}, false},
        {"no answer", GatewayRpcMode::eNoAnswer, "test", {}, false},
        {"close mid-call", GatewayRpcMode::eCloseMidCall, "test", {}, true},
        {"unknown procedure", GatewayRpcMode::eAnswer, "other", {8102, 8102}, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        GatewayRpcOptions options;
        options.mode = each.mode;
        options.wizardIpRanges = "127.0.0.2 # first";
        const auto start = GatewayRpcSession::Clock::now();
        GatewayRpcSession session(options, false, start);
        // The "test" procedure goes to REMOTELOGGING.1. Every other procedure here, ranges or
        // unknown, goes to SrvrMgmt.1.
        const std::string service = std::string(each.procedure) == "test" ? "REMOTELOGGING.1" : "SrvrMgmt.1";

        std::vector<std::int32_t> answers;
        int bareAcks = 0;
        for (int attempt = 0; attempt < 2; ++attempt) {
            GatewayRpcSession::Output out;
            ASSERT_TRUE(session.receive(requestFrame(service, each.procedure, 7), start, out));
            EXPECT_EQ(out.close, each.closes);
            // In close mode the first request already ends the connection, so no resend is tried
            // and no answers are collected.
            if (out.close) break;
            int acks = 0;
            for (const Reply& reply : repliesIn(out.bytes, acks)) {
                answers.push_back(reply.rpcError);
                EXPECT_EQ(reply.messageId, 7);
                EXPECT_EQ(reply.channelSecond, 4) << "answered on the request's channel";
                // Each answer acknowledges the single request frame it answers, so the
                // acknowledgement rides on the answer instead of going out as a bare frame.
                EXPECT_EQ(reply.acknowledgements, 1);
                if (reply.rpcError == 8000) {
                    EXPECT_EQ(reply.qvResult, 2000);
                    EXPECT_EQ(reply.ranges, std::string(each.procedure) == "getWizardIPRanges" ? "127.0.0.2 # first" : "");
                }
            }
            bareAcks += acks;
        }
        EXPECT_EQ(answers, each.rpcErrors);
        if (!each.closes && each.rpcErrors.empty()) {
            // In no-answer mode each of the two attempts produces one bare acknowledgement of one
            // frame, which totals 2.
            EXPECT_EQ(bareAcks, 2) << "an unanswered request is still acknowledged";
        }
        // The request is recorded in every mode, including no-answer and close. Priority 1 and
        // channel {1, 4} come from the frame bytes, and timeout 30 comes from the header text.
        ASSERT_FALSE(session.requests().empty());
        const auto& request = session.requests().front();
        EXPECT_EQ(request.service, service);
        EXPECT_EQ(request.procedure, each.procedure);
        EXPECT_EQ(request.priority, 1);
        EXPECT_EQ(request.timeout, 30);
        EXPECT_EQ(request.channelFirst, 1);
        EXPECT_EQ(request.channelSecond, 4);
        QvString x;
        EXPECT_EQ(request.params->getString(u"x", x).getCode(), 2000);
        EXPECT_EQ(qvtest::utf8(x), "ABC!");
    }
}

TEST(GatewayRpcSessionTest, KeepAlivesAcknowledgementsAndDelayedAnswers)
{
    // Delay mode holds every answer for options.delay, here 500 ms after the request arrived, and
    // sends it when poll is called at or after that time.
    GatewayRpcOptions options;
    options.mode = GatewayRpcMode::eDelay;
    options.delay = 500ms;
    const auto start = GatewayRpcSession::Clock::now();
    GatewayRpcSession session(options, false, start);

    GatewayRpcSession::Output out;
    // The stream is a 6-byte keep-alive followed by a request frame whose acknowledgement field is
    // 2. Cutting at byte 20 leaves 14 bytes of the request frame in the first piece. That is not a
    // complete frame, so nothing is answered yet.
    Bytes stream = kKeepAlive;
    const Bytes request = requestFrame("REMOTELOGGING.1", "test", 3, 2);
    stream.insert(stream.end(), request.begin(), request.end());
    // In two pieces: the frame reader keeps the unfinished frame.
    ASSERT_TRUE(session.receive(Bytes(stream.begin(), stream.begin() + 20), start, out));
    EXPECT_TRUE(out.bytes.empty());
    ASSERT_TRUE(session.receive(Bytes(stream.begin() + 20, stream.end()), start, out));
    // The completed request cannot be answered yet, so it is acknowledged right away with a bare
    // frame. The session also counts the keep-alive and the 2 acknowledgements the request frame
    // carried.
    EXPECT_EQ(out.bytes, kBareAckOfOne);
    EXPECT_EQ(session.keepAlivesReceived(), 1);
    EXPECT_EQ(session.acknowledgementsReceived(), 2);

    // Output is reused across calls and collects bytes, which the fragment test below relies on.
    // Clearing it makes the next checks see only what the polls add.
    out = {};
    session.poll(start + 499ms, out);
    EXPECT_TRUE(out.bytes.empty());
    // nextPoll reports when the delayed answer becomes due, 500 ms after start, one millisecond
    // after the empty poll.
    EXPECT_EQ(session.nextPoll(), start + 500ms);
    session.poll(start + 500ms, out);
    int acks = 0;
    const auto replies = repliesIn(out.bytes, acks);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].rpcError, 8000);
    EXPECT_EQ(replies[0].acknowledgements, 0) << "acknowledged already";

    out = {};
    // The last thing sent was the answer at 500 ms. After a full keep-alive period with nothing
    // sent, the session sends kKeepAlive by itself.
    session.poll(start + 500ms + GatewayRpcSession::kKeepAlivePeriod, out);
    EXPECT_EQ(out.bytes, kKeepAlive) << "a keep-alive after the period without sending";
}

TEST(GatewayRpcSessionTest, ForeignBytesCloseTheConnection)
{
    const auto start = GatewayRpcSession::Clock::now();
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Each case must make receive return false and ask to close: text that is not a frame at all,
    // a length field starting with 0x7F (far above the frame bound), and a
    // bare-acknowledgement-shaped frame with protocol byte 2 instead of 1.
    const Case cases[] = {
        {"gateway ping", Bytes{'O', 'R', 'L', 'O', ' ', 'r', 'e', 'q'}},
        {"frame above the bound", Bytes{0x7F, 0, 0, 0, 1, 0xFF}},
        {"protocol 2", Bytes{0, 0, 0, 10, 5, 0x02, 0, 0, 0, 1}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        GatewayRpcSession session(GatewayRpcOptions{}, false, start);
        GatewayRpcSession::Output out;
        EXPECT_FALSE(session.receive(each.bytes, start, out));
        EXPECT_TRUE(out.close);
    }
    GatewayRpcOptions closing;
    closing.mode = GatewayRpcMode::eCloseMidCall;
    // With the second constructor argument true, which the message below calls a later connection,
    // close-mid-call mode answers normally with 8000 and does not close.
    GatewayRpcSession answering(closing, true, start);
    GatewayRpcSession::Output out;
    ASSERT_TRUE(answering.receive(requestFrame("REMOTELOGGING.1", "test", 1), start, out));
    EXPECT_FALSE(out.close) << "a later connection answers";
    EXPECT_EQ(answering.requests().front().answeredWith, 8000);
}

// The payload of a request whose parameter "x" is the text.
Bytes requestPayload(int messageId, const std::string& text)
{
    // Same payload as requestFrame builds, but x carries the given text, which is inserted
    // unescaped. The tests below pass long runs of letters so writeChannelFrames has to split the
    // payload into fragments.
    const std::string params = kHead + "<struct>" + member("x", "<string>" + text + "</string>") + "</struct></qvxml>";
    const std::string header = requestHeader("REMOTELOGGING.1", "test", messageId, static_cast<int>(params.size()));
    Bytes payload{1};
    appendBigEndian(payload, static_cast<std::uint32_t>(header.size()), 4);
    payload.insert(payload.end(), header.begin(), header.end());
    payload.insert(payload.end(), params.begin(), params.end());
    return payload;
}

// The frames of a wire stream, each as its own bytes (the wide prelude's first
// four bytes count the whole frame).
std::vector<Bytes> framesOf(const Bytes& wire)
{
    std::vector<Bytes> frames;
    // Uses each frame's leading four-byte big-endian length, which includes those four bytes, to
    // cut the stream into frames. A tail shorter than four bytes is ignored.
    for (std::size_t at = 0; at + 4 <= wire.size();) {
        const std::size_t size = (std::size_t{wire[at]} << 24) | (std::size_t{wire[at + 1]} << 16) |
                                 (std::size_t{wire[at + 2]} << 8) | wire[at + 3];
        frames.emplace_back(wire.begin() + static_cast<std::ptrdiff_t>(at),
                            wire.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    }
    return frames;
}

TEST(GatewayRpcSessionTest, JoinsTheFragmentsOfInterleavedChannelsWhateverTheReadSizes)
{
    const auto wire = GatewayRpcSession::endpointWire();
    // 3 fragments' worth of 'a' plus the header and parameter overhead makes 4 frames on channel
    // 4. 2 fragments' worth of 'b' plus "end" and the overhead makes 3 frames on channel 5. The
    // asserts pin these counts.
    const std::string first(3 * wire.maxFragment, 'a');
    const std::string second = std::string(2 * wire.maxFragment, 'b') + "end";
    const std::vector<Bytes> onFour =
        framesOf(qvtest::rpcwire::writeChannelFrames(wire, 1, 1, 4, requestPayload(11, first), 0));
    const std::vector<Bytes> onFive =
        framesOf(qvtest::rpcwire::writeChannelFrames(wire, 1, 1, 5, requestPayload(12, second), 0));
    ASSERT_EQ(onFour.size(), 4u);
    ASSERT_EQ(onFive.size(), 3u);
    Bytes stream;
    // Interleaving gives the order 4, 5, 4, 5, 4, 5, 4. Channel 5's last fragment arrives before
    // channel 4's last one, so message 12 completes and is answered first.
    for (std::size_t index = 0; index < onFour.size(); ++index) {
        stream.insert(stream.end(), onFour[index].begin(), onFour[index].end());
        if (index < onFive.size()) stream.insert(stream.end(), onFive[index].begin(), onFive[index].end());
    }

    // Whole, in pieces that cut frames anywhere, and frame by frame.
    const std::size_t readSizes[] = {stream.size(), 1000, onFour[0].size()};
    // The read sizes are the whole stream, 1000-byte pieces that cut frames at arbitrary points,
    // and pieces the size of one full fragment frame. Every way must produce the same two requests
    // and the same answers.
    for (const std::size_t readSize : readSizes) {
        SCOPED_TRACE(readSize);
        const auto start = GatewayRpcSession::Clock::now();
        GatewayRpcSession session(GatewayRpcOptions{}, false, start);
        GatewayRpcSession::Output out;
        for (std::size_t at = 0; at < stream.size(); at += readSize) {
            const auto end = stream.begin() + static_cast<std::ptrdiff_t>(std::min(stream.size(), at + readSize));
            ASSERT_TRUE(session.receive(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at), end), start, out));
        }
        int bareAcks = 0;
        const std::vector<Reply> replies = repliesIn(out.bytes, bareAcks);
        ASSERT_EQ(replies.size(), 2u);
        EXPECT_EQ(replies[0].messageId, 12) << "the shorter request completes first";
        EXPECT_EQ(replies[0].channelSecond, 5);
        EXPECT_EQ(replies[1].messageId, 11);
        EXPECT_EQ(replies[1].channelSecond, 4);
        // There are 7 fragments in all. Whether an acknowledgement goes out bare or rides on an
        // answer, the counts must add up to exactly one per fragment.
        EXPECT_EQ(bareAcks + replies[0].acknowledgements + replies[1].acknowledgements, 7)
            << "every fragment is acknowledged once";
        ASSERT_EQ(session.requests().size(), 2u);
        QvString text;
        EXPECT_EQ(session.requests()[0].params->getString(u"x", text).getCode(), 2000);
        EXPECT_EQ(qvtest::utf8(text), second);
        EXPECT_EQ(session.requests()[1].params->getString(u"x", text).getCode(), 2000);
        EXPECT_EQ(qvtest::utf8(text), first);
    }
}

// Reading and answering are driven separately here so the test can see what reading alone sends.
// With window-1 or window fragments nothing goes out while reading, and the answer carries all the
// acknowledgements. When one more fragment of another request fills the window, reading sends a
// bare acknowledgement of the full window, and the answer carries 0.
TEST(GatewayRpcSessionTest, AFullWindowIsAcknowledgedBeforeTheAnswersWhileOtherRequestsArrive)
{
    const auto wire = GatewayRpcSession::endpointWire();
    const std::uint16_t window = GatewayRpcSession::kSenderWindow;
    const Bytes fullWindowAck = qvtest::rpcwire::writeBareAcknowledgement(wire, GatewayRpcSession::kProtocolId, window);
    struct Case {
        const char* name;
        std::size_t fragments;        // of the request answered
        bool otherRequestArriving;    // the first fragment of a longer request on another channel follows
        Bytes readAlone;              // what reading puts out before any answer
        std::uint16_t answerAcknowledgements;
    };
    const Case cases[] = {
        {"window not full", window - 1u, false, {}, static_cast<std::uint16_t>(window - 1)},
        {"full window, nothing else arriving", window, false, {}, window},
        {"full window while another request arrives", window - 1u, true, fullWindowAck, 0},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // A text of fragments-1 fragments' worth, plus the header and parameter overhead, spills
        // into exactly each.fragments frames, as the assert below checks.
        const std::string text((each.fragments - 1) * wire.maxFragment, 'w');
        Bytes stream = qvtest::rpcwire::writeChannelFrames(wire, 1, 1, 4, requestPayload(5, text), 0);
        ASSERT_EQ(framesOf(stream).size(), each.fragments);
        if (each.otherRequestArriving) {
            // Only the first fragment of the longer request on channel 5 is sent. That request
            // never completes, so the channel-4 request is the only one answered.
            const std::string longer(4 * wire.maxFragment, 'l');
            const Bytes first = framesOf(qvtest::rpcwire::writeChannelFrames(wire, 1, 1, 5, requestPayload(6, longer), 0))[0];
            stream.insert(stream.end(), first.begin(), first.end());
        }
        const auto start = GatewayRpcSession::Clock::now();
        GatewayRpcSession session(GatewayRpcOptions{}, false, start);

        GatewayRpcSession::Output out;
        ASSERT_TRUE(session.readBytes(stream, start, out));
        EXPECT_EQ(out.bytes, each.readAlone);
        out = {};
        ASSERT_TRUE(session.answerRead(start, out));
        int bareAcks = 0;
        const std::vector<Reply> replies = repliesIn(out.bytes, bareAcks);
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].messageId, 5);
        EXPECT_EQ(replies[0].acknowledgements, each.answerAcknowledgements);
        EXPECT_EQ(bareAcks, 0);
    }
}

// The answer frame to a request of requestFrame, byte by byte: the header's
// qvxml text as our parser reads it, then the body text.
Bytes answerFrame(int messageId, const std::string& service, int rpcError, const std::string& body)
{
    // The members are in name order, as on the request side. contentType is "binary" when there is
    // no body and "xml" otherwise. rpcResult is always 2000, and sourceAddress repeats the
    // service. The frame acknowledges one frame, just as a direct answer to one request frame
    // does.
    const std::string header =
        kHead + "<struct>" + member("contentType", body.empty() ? "<string>binary</string>" : "<string>xml</string>") +
        member("responseRoute", "<struct>" + member("currentHop", "<int>0</int>") +
                                    member("messageId", "<int>" + std::to_string(messageId) + "</int>") +
                                    member("timeout", "<int>30</int>") + "</struct>") +
        member("rpcError", "<qvresult><int>" + std::to_string(rpcError) + "</int><string></string></qvresult>") +
        member("rpcResult", "<qvresult><int>2000</int><string></string></qvresult>") +
        member("sourceAddress", "<string>" + service + "</string>") +
        member("xmlBodyLength", "<int>" + std::to_string(body.size()) + "</int>") + "</struct></qvxml>";
    Bytes payload{1};
    appendBigEndian(payload, static_cast<std::uint32_t>(header.size()), 4);
    payload.insert(payload.end(), header.begin(), header.end());
    payload.insert(payload.end(), body.begin(), body.end());
    return frameOnChannelFour(payload, 1);
}

TEST(GatewayRpcSessionTest, AnswersAreTheseBytes)
{
    // The qvResult member that closes every successful answer body, placed after params.
    const std::string delivered = "<member><name>qvResult</name><value><qvresult><int>2000</int><string></string>"
                                  "</qvresult></value></member>";
    struct Case {
        const char* name;
        GatewayRpcMode mode;
        const char* service;
        const char* procedure;
        int rpcError;
        std::string body;
    };
    // The ranges text contains a newline, '<', '&' and '>'. The answer must carry them as &#10;,
    // &lt;, &amp; and &gt;. Error answers (8102 for an unknown procedure, 8200 for error class)
    // have no body.
    const Case cases[] = {
        {"test", GatewayRpcMode::eAnswer, "REMOTELOGGING.1", "test", 8000,
         kHead + "<struct>" + member("params", "<struct></struct>") + delivered + "</struct></qvxml>"},
        {"ranges", GatewayRpcMode::eAnswer, "SrvrMgmt.1", "getWizardIPRanges", 8000,
         kHead + "<struct>" +
             member("params", "<struct>" +
                                  member("WizardIPRanges", "<string>127.0.0.2 # first&#10;&lt;&amp;&gt;</string>") +
                                  "</struct>") +
             delivered + "</struct></qvxml>"},
        {"unknown procedure", GatewayRpcMode::eAnswer, "SrvrMgmt.1", "other", 8102, ""},
        {"error class", GatewayRpcMode::eErrorClass, "REMOTELOGGING.1", "test", 8200, ""},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        GatewayRpcOptions options;
        options.mode = each.mode;
        options.wizardIpRanges = "127.0.0.2 # first\n<&>";
        const auto start = GatewayRpcSession::Clock::now();
        GatewayRpcSession session(options, false, start);
        // The second answer of a session is made as the first was.
        for (const int messageId : {7, 123456}) {
            GatewayRpcSession::Output out;
            ASSERT_TRUE(session.receive(requestFrame(each.service, each.procedure, messageId), start, out));
            EXPECT_EQ(out.bytes, answerFrame(messageId, each.service, each.rpcError, each.body)) << messageId;
        }
    }
}

TEST(GatewayRpcSessionTest, WithoutARecordTheAnswersAreTheSame)
{
    struct Case {
        const char* name;
        GatewayRpcMode mode;
    };
    const Case cases[] = {
        {"answer", GatewayRpcMode::eAnswer},
        {"placeholder first", GatewayRpcMode::ePlaceholderFirst},
        {"error class", GatewayRpcMode::eErrorClass},
        {"no answer", GatewayRpcMode::eNoAnswer},
        {"delay", GatewayRpcMode::eDelay},
    };
    // A call, its resend, an unknown procedure, another call.
    const Bytes requests[] = {requestFrame("REMOTELOGGING.1", "test", 7), requestFrame("REMOTELOGGING.1", "test", 7),
                              requestFrame("SrvrMgmt.1", "other", 8), requestFrame("REMOTELOGGING.1", "test", 9)};
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // sent[record] collects, per request, what each receive put out, followed by what the poll
        // at 5 ms releases, which is where delay mode's answers appear. The two recording settings
        // must produce identical byte sequences.
        std::vector<Bytes> sent[2];
        for (const bool record : {true, false}) {
            GatewayRpcOptions options;
            options.mode = each.mode;
            options.delay = 5ms;
            options.record = record;
            const auto start = GatewayRpcSession::Clock::now();
            GatewayRpcSession session(options, false, start);
            for (const Bytes& request : requests) {
                GatewayRpcSession::Output out;
                ASSERT_TRUE(session.receive(request, start, out));
                sent[record].push_back(out.bytes);
            }
            GatewayRpcSession::Output due;
            session.poll(start + 5ms, due);
            sent[record].push_back(due.bytes);
            // Only a recording session keeps the four requests. Without recording the list stays
            // empty.
            EXPECT_EQ(session.requests().size(), record ? 4u : 0u);
        }
        EXPECT_EQ(sent[false], sent[true]);
    }
    // The answers themselves are pinned above; the resend's here.
    GatewayRpcOptions options;
    options.mode = GatewayRpcMode::ePlaceholderFirst;
    options.record = false;
    const auto start = GatewayRpcSession::Clock::now();
    GatewayRpcSession session(options, false, start);
    std::vector<std::int32_t> answers;
    for (const Bytes& request : requests) {
        GatewayRpcSession::Output out;
        ASSERT_TRUE(session.receive(request, start, out));
        int bareAcks = 0;
        for (const Reply& reply : repliesIn(out.bytes, bareAcks)) answers.push_back(reply.rpcError);
    }
    // Without a record, placeholder-first still recognises the resend of message 7 and answers it
    // with 8000. Message 8 (unknown procedure) and message 9 are new calls, so each gets the 8100
    // placeholder first.
    EXPECT_EQ(answers, (std::vector<std::int32_t>{8100, 8000, 8100, 8100}));
}

}  // namespace gateway_rpc_session_test
