/*
 * Runs the HTTP stages end to end against a scripted loopback server. A send stage writes the
 * request, and a head stage reads the status line and headers and hands the response to a body
 * stage, which either stores or discards the body. runHttpStages builds that chain through
 * LoopbackStagePlan, waits for the plan's outcome text, then reads the parsed response on the loop
 * thread. The tests cover each body framing, head parsing and its failures, bounds on heads,
 * trailers and bodies, large request bodies sent through partial writes, the store's growth steps,
 * and what the discard stage leaves for the next answer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "runtime/Shared/Memory/QvMemStore.h"
#include "sockets/JHttp/IHttpChunkedResponseListener.h"
#include "sockets/JHttp/JHttp11Policy.h"
#include "sockets/JHttp/JHttpRequest.h"
#include "sockets/JHttp/JHttpStageDiscardResponseBody.h"
#include "sockets/JHttp/JHttpStageReadResponseHeaders.h"
#include "sockets/JHttp/JHttpStageSendRequest.h"
#include "sockets/JHttp/JHttpStageSyncReadBody.h"
#include "sockets/JScheduler/JSocket.h"
#include "tests/sockets/JHttp/HttpBodyReaders.h"
#include "tests/support/HttpHeadBoundCases.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/sockets/LoopbackStagePlan.h"

namespace sockets::jhttp {
namespace {

using jscheduler::test::LoopbackStagePlan;

// Keeps the last trailer list the body stage reports, so it can be compared after the run.
class RecordingHttpTrailers final : public IHttpChunkedResponseListener
{
public:
    void onTrailers(const JHttpHeaderList& list) override { trailers = list; }
    JHttpHeaderList trailers;
};

// outcome is the plan's text, "success" or "failed:" with a code, and requests holds what the
// server recorded.
struct HttpStageRun
{
    std::string outcome;
    std::string failure;
    std::string body;
    JHttpResponse response;
    JHttpHeaderList trailers;
    std::vector<qvtest::RecordedHttpRequest> requests;
};

// GET (or the given method) of /a/b from the server: send, head, then the body read
// into a store (or discarded).
HttpStageRun runHttpStages(const qvtest::ScriptedHttpReply& reply, const QvString& method = u"GET",
                           bool discard = false)
{
    qvtest::ScriptedHttpServer server({reply});
    HttpStageRun run;
    QvMemStore store;
    RecordingHttpTrailers trailers;
    {
        LoopbackStagePlan plan;
        JHttpRequest request;
        request.setMethod(method);
        request.setTarget(u"/a/b");
        JHttp11BasicPolicy(u"web.test").apply(request);
        auto send = std::make_shared<JHttpStageSendRequest>();
        EXPECT_TRUE(send->setRequest(request).succeeded());
        auto head = std::make_shared<JHttpStageReadResponseHeaders>();
        // The head stage is given the method because an answer to HEAD has no body, whatever its
        // Content-Length says.
        head->setRequestMethod(method);
        std::shared_ptr<JHttpStageReadBodyBase> body;
        if (discard) body = std::make_shared<JHttpStageDiscardResponseBody>();
        else body = std::make_shared<JHttpStageSyncReadBody>(store);
        body->setTrailerListener(&trailers);
        // The head stage links to the body stage by raw pointer, while the local shared pointer
        // keeps the body stage alive for the run.
        head->setResponseListener(body.get());
        plan.start(server.port(), {send, head, body});
        run.outcome = plan.outcome.waitForOutcome();
        run.failure = plan.outcome.failureText();
        // The stages run on the loop, so their response is copied there and not read from the test
        // thread.
        plan.loop.runOnLoop([&](jscheduler::IScheduler&) { run.response = head->response(); });
    }
    run.body.assign(reinterpret_cast<const char*>(store.getData()), store.getSize());
    run.trailers = trailers.trailers;
    run.requests = server.requests();
    return run;
}

TEST(JHttpStagesTest, BodiesOfEveryFramingArriveWhole)
{
    struct Case
    {
        const char* name;
        qvtest::ScriptedHttpReply reply;
        std::string body;
    };
    // The body is sent as 5-byte chunks with one trailer; sliceSize 1 has the server send the
    // bytes one at a time.
    qvtest::ScriptedHttpReply sliced = qvtest::ScriptedHttpServer::chunked("0123456789abcdef", 5, "X-T: 1\r\n");
    sliced.sliceSize = 1;
    // A 204 has no body even without a length, and "Chunked" with a capital C is not taken as
    // chunked, so the framing bytes come through as the body.
    const Case cases[] = {
        {"length", qvtest::ScriptedHttpServer::withLength(200, "OK", "hello"), "hello"},
        {"chunked", qvtest::ScriptedHttpServer::chunked("0123456789abcdef", 5, "X-T: 1\r\n"), "0123456789abcdef"},
        {"chunked in single bytes", sliced, "0123456789abcdef"},
        {"until close", qvtest::ScriptedHttpServer::untilClose(std::string(70000, 'u')), std::string(70000, 'u')},
        {"204 without length", {"HTTP/1.1 204 No Content\r\n\r\n", 0}, ""},
        {"Chunked is not chunked", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 0},
         "3\r\nabc\r\n0\r\n\r\n"},
    };
    for (const Case& c : cases) {
        const HttpStageRun run = runHttpStages(c.reply);
        EXPECT_EQ("success", run.outcome) << c.name << ": " << run.failure;
        EXPECT_EQ(c.body, run.body) << c.name;
    }
    // The sliced run is repeated to check its trailers and the one request the server recorded.
    const HttpStageRun chunked = runHttpStages(sliced);
    const JHttpHeaderList expectedTrailers{{u"X-T", u"1"}};
    EXPECT_TRUE(chunked.trailers == expectedTrailers);
    ASSERT_EQ(1u, chunked.requests.size());
    EXPECT_EQ("GET /a/b HTTP/1.1", chunked.requests[0].line);
    EXPECT_EQ("web.test", chunked.requests[0].header("Host"));
}

TEST(JHttpStagesTest, HeadParsing)
{
    // Three blanks before 200 and no reason still parse, with an empty reason; the folded X-Folded
    // value keeps its CRLF and leading blanks.
    const HttpStageRun bare = runHttpStages({"HTTP/1.1   200\r\nX-Folded: a\r\n  b\r\nContent-Length: 0\r\n\r\n", 0});
    ASSERT_EQ("success", bare.outcome) << bare.failure;
    EXPECT_EQ(200, bare.response.getStatusCode());
    EXPECT_TRUE(bare.response.getReason() == u"");
    EXPECT_TRUE(bare.response.getVersion() == u"HTTP/1.1");
    ASSERT_FALSE(bare.response.headers().empty());
    EXPECT_TRUE(bare.response.headers()[0].second == u"a\r\n  b");

    // Header bytes are UTF-8: plain ASCII, encoded forms and malformed bytes alike.
    const HttpStageRun text = runHttpStages(
        {"HTTP/1.1 200 OK\r\nX-Caf\xc3\xa9: caf\xc3\xa9\r\nX-Bad: a\xff" "b\r\nX-Ctl: \x01\x7f\r\n"
         "Content-Length: 0\r\n\r\n",
         0});
    ASSERT_EQ("success", text.outcome) << text.failure;
    // The stray 0xFF byte becomes U+FFFD, the control bytes pass unchanged, and é in the name and
    // the value is decoded from UTF-8.
    const JHttpHeaderList expectedText{{u"X-Caf\u00e9", u"caf\u00e9"}, {u"X-Bad", u"a\ufffdb"}, {u"X-Ctl", u"\x01\x7f"},
                                       {u"Content-Length", u"0"}};
    EXPECT_TRUE(text.response.headers() == expectedText);

    const HttpStageRun reason = runHttpStages(qvtest::ScriptedHttpServer::withLength(404, "Not  Found", ""));
    EXPECT_TRUE(reason.response.getReason() == u"Not  Found");

    // A HEAD answer announcing 500 bytes ends with an empty body and succeeds, since no body bytes
    // follow.
    const HttpStageRun head = runHttpStages({"HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n", 0}, u"HEAD");
    EXPECT_EQ("success", head.outcome) << head.failure;
    EXPECT_EQ("", head.body);
    EXPECT_EQ("HEAD /a/b HTTP/1.1", head.requests.at(0).line);

    struct Case
    {
        const char* wire;
        const char* text;
    };
    // A non-numeric status, a line without a status, a continuation before any header and an empty
    // header name fail on parsing; a head cut short by the close fails on reading.
    const Case failures[] = {
        {"HTTP/1.1 abc OK\r\n\r\n", "Failed to parse HTTP response line"},
        {"HTTP/1.1\r\n\r\n", "Failed to parse HTTP response line"},
        {"HTTP/1.1 200 OK\r\n  folded\r\n\r\n", "Failed to parse HTTP header line"},
        {"HTTP/1.1 200 OK\r\n: v\r\n\r\n", "Failed to parse HTTP header line"},
        {"HTTP/1.1 200 OK\r\nContent-", "Failed to read HTTP response line from the socket"},
    };
    for (const Case& c : failures) {
        const HttpStageRun run = runHttpStages({c.wire, 0});
        EXPECT_EQ("failed:4004", run.outcome) << c.wire;
        EXPECT_NE(std::string::npos, run.failure.find(c.text)) << run.failure;
    }
}

// Shrinks the socket's send buffer, so that writes take blocks in part.
class SmallSendBufferStage final : public jinet::JConnectorStageBase
{
public:
    SmallSendBufferStage() : JConnectorStageBase(jinet::JStageKind::eNoKindBits) {}

protected:
    // Only sets the option and completes at once, so the send stage that follows writes to the
    // shrunken socket.
    void onSocketReady() override
    {
        getSocket()->setOption(jscheduler::JSocket::eOptionSendBuffer, 6000);
        reportComplete();
    }
};

// The body of a chunked request as sent.
std::string dechunked(const std::string& wire)
{
    // Reads a hex size line, takes that many bytes and skips the CRLF after them; size 0 ends the
    // body, and a missing size line marks the result so the size comparison fails.
    std::string body;
    std::size_t position = 0;
    for (;;) {
        const std::size_t lineEnd = wire.find("\r\n", position);
        if (lineEnd == std::string::npos) return body + "<no size line>";
        const std::size_t size = std::stoul(wire.substr(position, lineEnd - position), nullptr, 16);
        if (size == 0) return body;
        body += wire.substr(lineEnd + 2, size);
        // For "3\r\nabc\r\n" read from 0, lineEnd is 1, so position becomes 1 + 2 + 3 + 2 = 8, the
        // start of the next size line.
        position = lineEnd + 2 + size + 2;
    }
}

TEST(JHttpStagesTest, RequestBodiesArriveWholeThroughPartialWrites)
{
    std::string body(1024 * 1024, ' ');
    // The pattern shifts every 4096 bytes, so a block sent twice or out of place shows up as a
    // difference.
    for (std::size_t index = 0; index < body.size(); ++index) body[index] = static_cast<char>('a' + (index * 7 + index / 4096) % 26);
    for (const bool chunked : {false, true}) {
        qvtest::ScriptedHttpReply reply = qvtest::ScriptedHttpServer::withLength(200, "OK", "");
        // The socket fills up before the server starts reading.
        reply.readDelay = std::chrono::milliseconds(300);
        qvtest::ScriptedHttpServer server({reply});
        QvMemStore store;
        {
            LoopbackStagePlan plan;
            JHttpRequest request;
            request.setMethod(u"POST");
            request.setTarget(u"/upload");
            if (chunked) request.setBody(std::make_shared<test::UnsizedHttpBodyReader>(body, 4096));
            else request.setBody(test::sizedHttpBody(body));
            JHttp11BasicPolicy(u"web.test").apply(request);
            auto send = std::make_shared<JHttpStageSendRequest>();
            ASSERT_TRUE(send->setRequest(request).succeeded());
            auto head = std::make_shared<JHttpStageReadResponseHeaders>();
            auto read = std::make_shared<JHttpStageSyncReadBody>(store);
            head->setResponseListener(read.get());
            plan.start(server.port(), {std::make_shared<SmallSendBufferStage>(), send, head, read});
            ASSERT_EQ("success", plan.outcome.waitForOutcome()) << plan.outcome.failureText();
        }
        const auto requests = server.requests();
        ASSERT_EQ(1u, requests.size());
        // A chunked upload is decoded before the byte-for-byte comparison, and mismatch then names
        // the first differing offset.
        const std::string received = chunked ? dechunked(requests[0].body) : requests[0].body;
        ASSERT_EQ(body.size(), received.size()) << (chunked ? "chunked" : "plain");
        const auto differ = std::mismatch(body.begin(), body.end(), received.begin());
        EXPECT_TRUE(differ.first == body.end())
            << (chunked ? "chunked" : "plain") << ": first difference at byte " << (differ.first - body.begin());
    }
}

TEST(JHttpStagesTest, HeadsAreBounded)
{
    // Each shared case either passes with exactly 656 headers kept or is refused as a bad header
    // line.
    for (const qvtest::HttpHeadBoundCase& c : qvtest::httpHeadBoundCases()) {
        const HttpStageRun run = runHttpStages(c.reply);
        if (c.passes) {
            EXPECT_EQ("success", run.outcome) << c.name << ": " << run.failure;
            EXPECT_EQ(656u, run.response.headers().size()) << c.name;
            continue;
        }
        EXPECT_EQ("failed:4004", run.outcome) << c.name;
        EXPECT_NE(std::string::npos, run.failure.find("Failed to parse HTTP header line")) << c.name << ": "
                                                                                           << run.failure;
    }
}

TEST(JHttpStagesTest, NulInAHeadLineFails)
{
    using namespace std::string_literals;
    // A NUL is refused inside a value, at the end of a value before LF or CRLF, and as a whole
    // line.
    const std::string wires[] = {
        "HTTP/1.1 200 OK\r\nX-A: a\0b\r\nContent-Length: 0\r\n\r\n"s,
        "HTTP/1.1 200 OK\r\nX-A: ab\0\nContent-Length: 0\r\n\r\n"s,
        "HTTP/1.1 200 OK\r\nX-A: ab\0\r\nContent-Length: 0\r\n\r\n"s,
        "HTTP/1.1 200 OK\r\n\0\r\n\r\n"s,
    };
    for (const std::string& wire : wires) {
        const HttpStageRun run = runHttpStages({wire});
        EXPECT_EQ("failed:4004", run.outcome) << wire;
        EXPECT_NE(std::string::npos, run.failure.find("Failed to parse HTTP header line")) << run.failure;
    }
    // A NUL in the reason phrase makes the status line fail the same way.
    const HttpStageRun status = runHttpStages({"HTTP/1.1 200 O\0K\r\nContent-Length: 0\r\n\r\n"s});
    EXPECT_NE(std::string::npos, status.failure.find("Failed to parse HTTP response line")) << status.failure;
    // The same lines without the NUL pass, also after a line that held one at its end.
    const HttpStageRun clean = runHttpStages({"HTTP/1.1 200 OK\r\nX-Long: abcdefgh\r\nX-A: ab\nContent-Length: 0\r\n\r\n"});
    EXPECT_EQ("success", clean.outcome) << clean.failure;
}

TEST(JHttpStagesTest, TrailersAreBounded)
{
    const std::string chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n";
    // Within the bound: every trailer reaches the listener.
    const HttpStageRun within = runHttpStages({chunkedHead + qvtest::httpFillerLines(60000, "X-T-") + "\r\n"});
    EXPECT_EQ("success", within.outcome) << within.failure;
    EXPECT_EQ("ok", within.body);
    EXPECT_EQ(601u, within.trailers.size());

    struct Case
    {
        const char* name;
        qvtest::ScriptedHttpReply reply;
    };
    // The first two cases go past the trailer bound in one piece or in 4000-byte pieces. The
    // Endless cases keep sending past it, so the reader must stop by itself rather than wait for
    // the stream to end.
    const Case cases[] = {
        {"ManyTrailers", {chunkedHead + qvtest::httpFillerLines(100000, "X-T-") + "\r\n"}},
        {"ManyTrailersInPieces", {chunkedHead + qvtest::httpFillerLines(100000, "X-T-") + "\r\n", 4000}},
        {"EndlessTrailers", {chunkedHead, 0, "X-Trailer: " + std::string(80, 't') + "\r\n"}},
        {"EndlessContinuations", {chunkedHead + "X-T: a\r\n", 0, " " + std::string(80, 't') + "\r\n"}},
        // A size line or a trailer line without end, skipped past what is kept of it.
        {"EndlessSizeLine", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2;x=", 0, std::string(100, 'e')}},
        {"EndlessTrailerLine", {chunkedHead + "X-T: ", 0, std::string(100, 't')}},
    };
    for (const Case& c : cases) {
        const HttpStageRun run = runHttpStages(c.reply);
        EXPECT_EQ("failed:4004", run.outcome) << c.name;
        EXPECT_NE(std::string::npos, run.failure.find("Failed to read HTTP response body from the socket"))
            << c.name << ": " << run.failure;
    }
}

TEST(JHttpStagesTest, BodyLimitsAndShortBodies)
{
    // Content-Length 10 with only 5 bytes before the close fails, but the 5 bytes stay in the
    // store.
    const HttpStageRun cut = runHttpStages({"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello", 0});
    EXPECT_EQ("failed:4004", cut.outcome);
    EXPECT_NE(std::string::npos, cut.failure.find("Failed to read HTTP response body from the socket"));
    EXPECT_EQ("hello", cut.body);

    // One byte over 1048576 fails on the announced length alone, while exactly 1048576 succeeds.
    const HttpStageRun announced = runHttpStages({"HTTP/1.1 200 OK\r\nContent-Length: 1048577\r\n\r\nx", 0});
    EXPECT_EQ("failed:2011", announced.outcome);
    EXPECT_NE(std::string::npos, announced.failure.find("HTTP response body too big"));
    const HttpStageRun atLimit = runHttpStages(qvtest::ScriptedHttpServer::withLength(200, "OK", std::string(1048576, 'm')));
    EXPECT_EQ("success", atLimit.outcome) << atLimit.failure;
    EXPECT_EQ(1048576u, atLimit.body.size());

    // Without an announced length, a 1048576-byte body still fails once the store holds all of it;
    // a chunked body of that size fails too.
    const HttpStageRun unbounded = runHttpStages(qvtest::ScriptedHttpServer::untilClose(std::string(1048576, 'c')));
    EXPECT_EQ("failed:2011", unbounded.outcome);
    EXPECT_EQ(1048576u, unbounded.body.size());
    const HttpStageRun chunked = runHttpStages(qvtest::ScriptedHttpServer::chunked(std::string(1048576, 'k'), 60000, ""));
    EXPECT_EQ("failed:2011", chunked.outcome);
}

TEST(JHttpStagesTest, StoreGrowthSteps)
{
    struct Case
    {
        uint32 size, used, step;
    };
    // Growth is 0 while more than half the store is free (2047 of 4096 used) and the current size
    // once half or more is used. It starts at 4096 for an empty store, is capped at 65536, and
    // stops at 1048576, so 1040000 grows by 8576 and a full store by 0.
    const Case cases[] = {
        {0, 0, 4096},       {4096, 2047, 0},       {4096, 2048, 4096},     {8192, 7000, 8192},
        {131072, 131072, 65536}, {1040000, 1040000, 8576}, {1048576, 1048576, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.step, JHttpStageSyncReadBody::growthStep(c.size, c.used)) << c.size;
}

// Two answers on one connection: the first one's body is dropped by the discard stage,
// then the second one's head is read.
std::string headAfterDiscard(const std::string& wire)
{
    // One scripted reply holds both answers back to back, so the discard stage must leave the
    // stream exactly at the second head.
    qvtest::ScriptedHttpServer server({qvtest::ScriptedHttpReply(wire)});
    std::string outcome;
    {
        LoopbackStagePlan plan;
        JHttpRequest request;
        request.setMethod(u"GET");
        request.setTarget(u"/a/b");
        JHttp11BasicPolicy(u"web.test").apply(request);
        auto send = std::make_shared<JHttpStageSendRequest>();
        EXPECT_TRUE(send->setRequest(request).succeeded());
        auto head = std::make_shared<JHttpStageReadResponseHeaders>();
        auto discard = std::make_shared<JHttpStageDiscardResponseBody>();
        head->setResponseListener(discard.get());
        auto next = std::make_shared<JHttpStageReadResponseHeaders>();
        plan.start(server.port(), {send, head, discard, next});
        outcome = plan.outcome.waitForOutcome();
        // On failure, the outcome and failure texts are returned together so the test's comparison
        // shows both.
        if (outcome != "success") return outcome + " " + plan.outcome.failureText();
        plan.loop.runOnLoop([&](jscheduler::IScheduler&) {
            outcome = std::to_string(next->response().getStatusCode()) +
                      (next->response().getReason() == u"Done" ? " Done" : " other reason");
        });
    }
    return outcome;
}

TEST(JHttpStagesTest, DiscardStageLeavesTheNextAnswer)
{
    // Bodies that, left unread, would be taken for the next answer's head.
    const std::string second = "HTTP/1.1 204 Done\r\n\r\n";
    // The trap holds a full status line, and in the chunked case 7-byte chunks cut through it, so
    // reading the wrong amount of the first body would surface the 500 instead of the 204.
    const std::string trap = "x\r\nHTTP/1.1 500 Left over\r\n\r\n";
    EXPECT_EQ("204 Done", headAfterDiscard("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(trap.size()) +
                                           "\r\n\r\n" + trap + second));
    EXPECT_EQ("204 Done", headAfterDiscard(qvtest::ScriptedHttpServer::chunked(trap, 7, "X-T: 1\r\n").bytes + second));
}

TEST(JHttpStagesTest, DiscardStage)
{
    // A body framed by the close and a 9000-byte announced body are both dropped, and both runs
    // succeed.
    const HttpStageRun unannounced = runHttpStages(qvtest::ScriptedHttpServer::untilClose("ignored"), u"GET", true);
    EXPECT_EQ("success", unannounced.outcome) << unannounced.failure;
    const HttpStageRun announced = runHttpStages(qvtest::ScriptedHttpServer::withLength(200, "OK", std::string(9000, 'd')),
                                                 u"GET", true);
    EXPECT_EQ("success", announced.outcome) << announced.failure;
}

} // namespace
} // namespace sockets::jhttp
