/*
 * Tests how a request becomes wire bytes. createReader gives a source reader that streams the
 * request line, the headers and the body. drainHttpWireStream starts that reader, collects blocks
 * until eEnd, releases each block and then stops the reader. The cases check which framing header
 * each body kind brings, that a body with bytes changes GET to POST, that duplicate Content-Length
 * headers fold into one, and how the HTTP/1.1 policies set or keep headers.
 */
#include "sockets/JHttp/JHttpRequest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/Shared/Memory/QvMemStore.h"
#include "sockets/JHttp/JHttp11Policy.h"
#include "sockets/JHttp/JHttpHeaderInterpreter.h"
#include "sockets/JScheduler/Readers/JAsyncBlockReader.h"
#include "sockets/JScheduler/Readers/JAsyncBuffer.h"
#include "tests/sockets/JHttp/HttpBodyReaders.h"

namespace sockets::jhttp {
namespace {

using jscheduler::IAsyncSourceReader;
using jscheduler::JAsyncBlockReader;
using jscheduler::JAsyncBuffer;
using test::sizedHttpBody;
using test::UnsizedHttpBodyReader;

// Any failing read other than eEnd is reported and ends the drain, which returns the bytes
// collected so far.
std::string drainHttpWireStream(IAsyncSourceReader& reader)
{
    std::string wire;
    EXPECT_TRUE(reader.start(1, {}).succeeded());
    for (;;) {
        std::shared_ptr<JAsyncBuffer> block;
        QvResult result = reader.readNext(block);
        if (result.getCode() == QvError::eEnd) break;
        EXPECT_TRUE(result.succeeded()) << result.getCode();
        if (result.failed()) break;
        wire.append(reinterpret_cast<const char*>(block->getData()), block->getLength());
        reader.releaseBuffer(block);
    }
    reader.stop();
    return wire;
}

struct FramingCase
{
    const char16_t* method;
    int bodyKind; // 0 none, 1 sized, 2 unsized
    const char* body;
    const char* expectedWire;
};

TEST(JHttpRequestTest, FramingRulesOnTheWire)
{
    // Without a body, only POST, PUT and PATCH get "Content-Length: 0"; the match is
    // case-sensitive, so "post" gets none. A body with bytes turns uppercase GET into POST, while
    // lowercase "get" and a sized empty body keep their method. An unsized body goes with
    // Transfer-Encoding: chunked, so ten bytes are framed as "a".
    const FramingCase cases[] = {
        {u"GET", 0, "", "GET /t HTTP/1.1\r\nHost: h\r\n\r\n"},
        {u"POST", 0, "", "POST /t HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n"},
        {u"PUT", 0, "", "PUT /t HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n"},
        {u"PATCH", 0, "", "PATCH /t HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n"},
        {u"post", 0, "", "post /t HTTP/1.1\r\nHost: h\r\n\r\n"},
        {u"GET", 1, "", "GET /t HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n"},
        {u"GET", 1, "abc", "POST /t HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc"},
        {u"get", 1, "abc", "get /t HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc"},
        {u"GET", 2, "0123456789",
         "POST /t HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\na\r\n0123456789\r\n0\r\n\r\n"},
        {u"PUT", 2, "xyz", "PUT /t HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nxyz\r\n0\r\n\r\n"},
    };
    for (const FramingCase& c : cases) {
        JHttpRequest request;
        request.setMethod(c.method);
        request.setTarget(u"/t");
        request.setVersion(u"HTTP/1.1");
        JHttpHeaderInterpreter(request.headers()).add(u"Host", u"h");
        if (c.bodyKind == 1) request.setBody(sizedHttpBody(c.body));
        if (c.bodyKind == 2) request.setBody(std::make_shared<UnsizedHttpBodyReader>(c.body, 4096));
        std::shared_ptr<IAsyncSourceReader> reader;
        ASSERT_TRUE(request.createReader(reader).succeeded());
        EXPECT_EQ(c.expectedWire, drainHttpWireStream(*reader));
    }
}

TEST(JHttpRequestTest, TwoContentLengthHeadersBecomeOne)
{
    JHttpRequest request;
    request.setMethod(u"POST");
    request.setTarget(u"/");
    request.setVersion(u"HTTP/1.1");
    JHttpHeaderInterpreter headers(request.headers());
    headers.add(u"Content-Length", u"99");
    headers.add(u"X", u"y");
    headers.add(u"content-length", u"98");
    request.setBody(sizedHttpBody("12345"));
    std::shared_ptr<IAsyncSourceReader> reader;
    ASSERT_TRUE(request.createReader(reader).succeeded());
    // Both Content-Length entries, whatever their case, fold into the first one's place and carry
    // the body's real length 5, so X stays after it.
    EXPECT_EQ("POST / HTTP/1.1\r\nContent-Length: 5\r\nX: y\r\n\r\n12345", drainHttpWireStream(*reader));
    // createReader changes the request's own header list, not only the bytes on the wire.
    std::vector<QvString> lengths;
    headers.getAll(u"Content-Length", lengths);
    EXPECT_EQ(1u, lengths.size());
}

TEST(JHttpRequestTest, PolicyOverwritesHostAndConnectionButKeepsCallerAcceptAndAgent)
{
    JHttpRequest request;
    JHttpHeaderInterpreter headers(request.headers());
    headers.add(u"Host", u"caller.test");
    headers.add(u"User-Agent", u"Caller/1");
    headers.add(u"Connection", u"keep-alive");
    headers.add(u"Host", u"second.test");
    JHttp11BasicPolicy policy(u"web.test:8080");
    policy.apply(request);
    EXPECT_TRUE(request.version() == u"HTTP/1.1");
    const JHttpHeaderList expected{{u"Host", u"web.test:8080"},
                                   {u"User-Agent", u"Caller/1"},
                                   {u"Connection", u"close"},
                                   {u"Accept", u"*/*"}};
    EXPECT_TRUE(request.headers() == expected);

    JHttpRequest plain;
    JHttp11Policy empty(u"");
    empty.setProxyConnection(u"Keep-Alive");
    // The plain policy adds Host even when its authority is empty, and adds Proxy-Connection only
    // because it was set; it adds no Accept, Connection or User-Agent.
    empty.apply(plain);
    const JHttpHeaderList expectedPlain{{u"Host", u""}, {u"Proxy-Connection", u"Keep-Alive"}};
    EXPECT_TRUE(plain.headers() == expectedPlain);
    JHttpRequest defaults;
    // With no User-Agent from the caller, the basic policy adds its default one.
    JHttp11BasicPolicy(u"h").apply(defaults);
    QvString agent;
    JHttpHeaderInterpreter(defaults.headers()).get(u"user-agent", agent);
    EXPECT_TRUE(agent == u"Mozilla/4.0 (compatible)");
}

} // namespace
} // namespace sockets::jhttp
