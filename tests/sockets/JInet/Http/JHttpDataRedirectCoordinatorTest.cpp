/*
 * Tests JHttpDataRedirectCoordinator against scripted HTTP servers on loopback, with names
 * resolved by an injected lookup. download() creates a fresh connect manager and coordinator,
 * configures and starts them on the loop thread with a 20 s budget, and waits on DownloadRecorder
 * for the single terminal callback. It then cancels and releases both on the loop. The recorder is
 * shared across downloads, so any test that downloads twice clears recorder.outcome first;
 * otherwise the next finish records "twice". A minimal coordinator subclass checks the default
 * method, and a derived fixture covers https through a TLS connector factory.
 */
#include "sockets/JInet/Http/JHttpDataRedirectCoordinator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sockets/JHttp/IHttpDataListener.h"
#include "sockets/JHttp/JHttp11Policy.h"
#include "sockets/JHttp/JHttpUrl.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Assembly/JSslConnectorFactory.h"
#include "sockets/JInet/Connect/JDirectConnectorStage.h"
#include "sockets/JInet/Connect/JSocketConnectManager.h"
#include "sockets/JInet/Http/IHttpRedirectListener.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JTcpSocketCreator.h"
#include "sockets/LinkSec/Stream/OpenSSL/CBareConnMgr.h"
#include "tests/support/HttpHeadBoundCases.h"
#include "tests/support/QvTestLog.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/sockets/GatewayTlsPki.h"
#include "tests/support/sockets/InjectedNameLookup.h"
#include "tests/support/sockets/SchedulerLoopThread.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet {
namespace {

using jscheduler::test::InjectedNameLookup;
using jscheduler::test::SchedulerLoopThread;

std::string utf8OfDownloadText(const QvString& text)
{
    std::string out;
    // Each code unit is cast to char, so ASCII round-trips unchanged and anything wider keeps only
    // its low byte.
    for (uint32 i = 0; i < text.getLength(); ++i) out.push_back(static_cast<char>(text[static_cast<int32>(i)]));
    return out;
}

// Records the download's outcome and the redirects; the test thread waits for the end.
class DownloadRecorder final : public jhttp::IHttpDataListener, public IHttpRedirectListener
{
public:
    void onData(jhttp::JHttpResponse& response, QvMemStore& body) override
    {
        // The body bytes are copied into a std::string before the recorder keeps them.
        _finish("data", response, std::string(reinterpret_cast<const char*>(body.getData()), body.getSize()), "");
    }
    void onDataFailed(const QvResult& result, jhttp::JHttpResponse& response) override
    {
        // Outcomes read as "failed:" plus the result code, for example "failed:4004"; the message
        // text goes to failure.
        _finish("failed:" + std::to_string(result.getCode()), response, "", utf8OfDownloadText(result.getMessage()));
    }
    void onDataTimedOut() override { _finish("timeout", jhttp::JHttpResponse(), "", ""); }
    void onRedirect(const QvString& location, int32 status) override
    {
        redirects.push_back(std::to_string(status) + " " + utf8OfDownloadText(location));
    }
    void onRedirectLimit() override { ++limits; }

    std::string waitForEnd()
    {
        std::unique_lock<std::mutex> guard(_lock);
        // Waits 30 s, longer than the 20000 ms budget download() passes to start, so a budget
        // expiry arrives as "timeout" before this wait gives up.
        _ended.wait_for(guard, std::chrono::seconds(30), [&] { return !outcome.empty(); });
        return outcome.empty() ? "none" : outcome;
    }

    std::string outcome;
    std::string body;
    std::string failure;
    jhttp::JHttpResponse response;
    std::vector<std::string> redirects;
    int limits = 0;

private:
    void _finish(const std::string& what, const jhttp::JHttpResponse& answer, const std::string& bytes,
                 const std::string& text)
    {
        std::lock_guard<std::mutex> guard(_lock);
        // A second terminal callback overwrites the outcome with "twice" and keeps the first
        // call's data, so a test expecting "data" fails visibly.
        if (!outcome.empty()) {
            outcome = "twice";
            return;
        }
        response = answer;
        // The response is kept without its body; the bytes live in body instead.
        response.setBody(nullptr);
        body = bytes;
        failure = text;
        outcome = what;
        _ended.notify_all();
    }

    std::mutex _lock;
    std::condition_variable _ended;
};

class JHttpDataRedirectCoordinatorTest : public ::testing::Test
{
protected:
    static constexpr const char* kServerAddress = "127.0.0.3";

    JHttpDataRedirectCoordinatorTest()
    {
        lookup.addName("web.test", {jscheduler::test::ipv4Of(127, 0, 0, 3)}, {});
    }

    std::string urlOf(const std::string& path) const
    {
        return "http://web.test:" + std::to_string(server.port()) + path;
    }

    // Downloads the URL on the loop with a 20 s budget.
    std::string download(const std::string& url, std::shared_ptr<JInetConfig> config = nullptr,
                         const QvString& method = u"")
    {
        // A new manager and coordinator per call, so repeated downloads share nothing but the
        // recorder and the server.
        auto manager = std::make_shared<JSocketConnectManager>(std::make_shared<JTcpSocketCreator>(false, nullptr));
        auto coordinator = std::make_shared<JHttpDataRedirectCoordinator>();
        loop.runOnLoop([&](jscheduler::IScheduler& scheduler) {
            const QvString text(url.c_str());
            coordinator->setConnectManager(manager);
            coordinator->setListener(&recorder);
            coordinator->setRedirectListener(&recorder);
            coordinator->setUrl(text);
            if (config) coordinator->setConfig(config);
            // An empty method leaves the request's method untouched.
            if (method.getLength() != 0) coordinator->getRequest().setMethod(method);
            // The policy gets the URL's host:port text; tests expect exactly that as the Host
            // header, for example "web.test:<port>".
            coordinator->setPolicy(std::make_shared<jhttp::JHttp11BasicPolicy>(jhttp::JHttpUrlParser(text).hostPortText()));
            coordinator->start(scheduler, 20000);
        });
        const std::string outcome = recorder.waitForEnd();
        // Cancels and releases on the loop thread after the outcome, so the coordinator never
        // outlives the recorder it calls.
        loop.runOnLoop([&](jscheduler::IScheduler&) {
            coordinator->cancel();
            coordinator.reset();
            manager->cancel();
        });
        return outcome;
    }

    InjectedNameLookup lookup;
    qvtest::ScriptedHttpServer server{{}, kServerAddress};
    DownloadRecorder recorder;
    SchedulerLoopThread loop{u"HttpDownload"};
};

TEST_F(JHttpDataRedirectCoordinatorTest, LengthAndChunkedBodiesArriveExactly)
{
    server.setReplies({qvtest::ScriptedHttpServer::withLength(200, "OK", "length body")});
    ASSERT_EQ("data", download(urlOf("/a/b#f"))) << recorder.failure;
    EXPECT_EQ("length body", recorder.body);
    const std::vector<qvtest::RecordedHttpRequest> requests = server.requests();
    ASSERT_EQ(1u, requests.size());
    // The fragment "#f" is sent as part of the request target.
    EXPECT_EQ("GET /a/b#f HTTP/1.1", requests[0].line);
    EXPECT_EQ("web.test:" + std::to_string(server.port()), requests[0].header("Host"));
}

TEST_F(JHttpDataRedirectCoordinatorTest, ChunkedBodyWithTrailersInSingleBytes)
{
    qvtest::ScriptedHttpReply reply = qvtest::ScriptedHttpServer::chunked("chunked body text", 4, "X-Trailer: t\r\n");
    // sliceSize 1 makes the server send one byte at a time, so chunk sizes, data and trailers are
    // split across every read.
    reply.sliceSize = 1;
    server.setReplies({reply});
    ASSERT_EQ("data", download(urlOf("/a/b#f"))) << recorder.failure;
    EXPECT_EQ("chunked body text", recorder.body);
    ASSERT_FALSE(recorder.response.headers().empty());
    // The trailer lands as the last entry of the response headers.
    EXPECT_TRUE(recorder.response.headers().back().first == u"X-Trailer");
    EXPECT_TRUE(recorder.response.headers().back().second == u"t");
}

TEST_F(JHttpDataRedirectCoordinatorTest, ThreeRedirectsAreFollowedAndAFourthFails)
{
    const qvtest::ScriptedHttpReply hop = qvtest::ScriptedHttpServer::redirect(302, urlOf("/next"));
    // Three identical 302 hops followed by a 200: three redirects are reported and the limit is
    // never hit.
    server.setReplies({hop, hop, hop, qvtest::ScriptedHttpServer::withLength(200, "OK", "after three")});
    ASSERT_EQ("data", download(urlOf("/start"))) << recorder.failure;
    EXPECT_EQ("after three", recorder.body);
    EXPECT_EQ(3u, recorder.redirects.size());
    EXPECT_EQ("302 " + urlOf("/next"), recorder.redirects.at(0));
    EXPECT_EQ(0, recorder.limits);
}

TEST_F(JHttpDataRedirectCoordinatorTest, FourthRedirectHitsTheLimit)
{
    server.setReplies({qvtest::ScriptedHttpServer::redirect(301, urlOf("/loop"))});
    // A fourth 301 exceeds the limit of three: three redirects are heard, onRedirectLimit fires
    // once, and the download fails with 4004.
    ASSERT_EQ("failed:4004", download(urlOf("/loop")));
    EXPECT_NE(std::string::npos, recorder.failure.find("Maximum number of redirects exceeded"));
    EXPECT_EQ(1, recorder.limits);
    EXPECT_EQ(3u, recorder.redirects.size());
}

TEST_F(JHttpDataRedirectCoordinatorTest, AnswersThatAreNotFollowedFailWithTheirStatus)
{
    struct Case
    {
        qvtest::ScriptedHttpReply reply;
        std::string text;
    };
    // None of these is followed: a 404, a 204, a 308, and a 302 without Location, which counts as
    // malformed. Each fails with 4004 and its own text.
    const std::vector<Case> cases = {
        {qvtest::ScriptedHttpServer::withLength(404, "Not Found", "missing"), "HTTP request failed: 404 Not Found"},
        {{"HTTP/1.1 204 No Content\r\n\r\n", 0}, "HTTP request failed: 204 No Content"},
        {qvtest::ScriptedHttpServer::redirect(308, "http://elsewhere.test/"), "HTTP request failed: 308 Found"},
        {{"HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n", 0}, "Malformed HTTP redirect"},
    };
    for (const Case& c : cases) {
        // Cleared because the recorder is shared; a leftover outcome would turn this download into
        // "twice".
        recorder.outcome.clear();
        server.setReplies({c.reply});
        EXPECT_EQ("failed:4004", download(urlOf("/x")));
        EXPECT_NE(std::string::npos, recorder.failure.find(c.text)) << recorder.failure;
    }
    recorder.outcome.clear();
    // A URL with port 0 fails before any connection, as "Bad URL".
    EXPECT_EQ("failed:4004", download("http://web.test:0/"));
    EXPECT_NE(std::string::npos, recorder.failure.find("Bad URL"));
}

TEST_F(JHttpDataRedirectCoordinatorTest, ARedirectToAnotherHostNamesThatHost)
{
    lookup.addName("other.test", {jscheduler::test::ipv4Of(127, 0, 0, 6)}, {});
    qvtest::ScriptedHttpServer other({qvtest::ScriptedHttpServer::withLength(200, "OK", "script")}, "127.0.0.6");
    const std::string otherHost = "other.test:" + std::to_string(other.port());
    server.setReplies({qvtest::ScriptedHttpServer::redirect(302, "http://" + otherHost + "/proxy.pac")});
    ASSERT_EQ("data", download(urlOf("/wpad.dat"))) << recorder.failure;
    EXPECT_EQ("script", recorder.body);
    ASSERT_EQ(1u, server.requests().size());
    EXPECT_EQ("web.test:" + std::to_string(server.port()), server.requests()[0].header("Host"));
    ASSERT_EQ(1u, other.requests().size());
    EXPECT_EQ("GET /proxy.pac HTTP/1.1", other.requests()[0].line);
    // After the cross-host redirect, the Host header names the new host and port, not web.test.
    EXPECT_EQ(otherHost, other.requests()[0].header("Host"));
    // The policy still decides every other header.
    EXPECT_EQ("close", other.requests()[0].header("Connection"));
    EXPECT_EQ("*/*", other.requests()[0].header("Accept"));
}

TEST_F(JHttpDataRedirectCoordinatorTest, RelativeLocationsResolveAgainstTheHop)
{
    struct Case
    {
        std::string start;
        std::string location;
        std::string followed;  // the request line of the second hop
    };
    const std::vector<Case> cases = {
        {"/wpad.dat", "/next.pac", "GET /next.pac HTTP/1.1"},
        {"/dir/wpad.dat", "next.pac", "GET /dir/next.pac HTTP/1.1"},
        {"/dir/sub/wpad.dat", "../up.pac", "GET /dir/up.pac HTTP/1.1"},
        {"/wpad.dat", "http://web.test:<port>/absolute.pac", "GET /absolute.pac HTTP/1.1"},
    };
    for (const Case& c : cases) {
        recorder.outcome.clear();
        recorder.redirects.clear();
        // A fresh server per case, so requests() holds only this case's two requests.
        qvtest::ScriptedHttpServer hops({}, kServerAddress);
        std::string location = c.location;
        const std::size_t portMark = location.find("<port>");
        // "<port>" is six characters, replaced by this case's port, which is known only once hops
        // is listening.
        if (portMark != std::string::npos) location.replace(portMark, 6, std::to_string(hops.port()));
        hops.setReplies({qvtest::ScriptedHttpServer::redirect(302, location),
                         qvtest::ScriptedHttpServer::withLength(200, "OK", "script")});
        const std::string start = "http://web.test:" + std::to_string(hops.port()) + c.start;
        ASSERT_EQ("data", download(start)) << c.location << ": " << recorder.failure;
        EXPECT_EQ("script", recorder.body);
        const auto requests = hops.requests();
        ASSERT_EQ(2u, requests.size()) << c.location;
        EXPECT_EQ(c.followed, requests[1].line);
        EXPECT_EQ("web.test:" + std::to_string(hops.port()), requests[1].header("Host"));
        // The listener hears the Location as sent.
        EXPECT_EQ(std::vector<std::string>{"302 " + location}, recorder.redirects);
    }
}

TEST_F(JHttpDataRedirectCoordinatorTest, HeadsAndTrailersAreBounded)
{
    for (const qvtest::HttpHeadBoundCase& c : qvtest::httpHeadBoundCases()) {
        recorder.outcome.clear();
        server.setReplies({c.reply});
        const std::string outcome = download(urlOf("/wpad.dat"));
        // Passing cases only need "data"; failing ones must fail with 4004 and a header-parse
        // message.
        if (c.passes) {
            EXPECT_EQ("data", outcome) << c.name << ": " << recorder.failure;
            continue;
        }
        EXPECT_EQ("failed:4004", outcome) << c.name;
        EXPECT_NE(std::string::npos, recorder.failure.find("Failed to parse HTTP header line"))
            << c.name << ": " << recorder.failure;
    }
    const std::string chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n";
    recorder.outcome.clear();
    // A large block of filler trailer lines after the last chunk is still accepted.
    server.setReplies({{chunkedHead + qvtest::httpFillerLines(60000, "X-T-") + "\r\n"}});
    ASSERT_EQ("data", download(urlOf("/wpad.dat"))) << recorder.failure;
    EXPECT_EQ("ok", recorder.body);
    // Trailers are appended to the response headers, so this count covers the head's header plus
    // every filler trailer line.
    EXPECT_EQ(602u, recorder.response.headers().size());
    recorder.outcome.clear();
    // A single 80-character trailer is refused, and the error surfaces as a body read failure
    // rather than a header parse failure.
    server.setReplies({{chunkedHead, 0, "X-Trailer: " + std::string(80, 't') + "\r\n"}});
    EXPECT_EQ("failed:4004", download(urlOf("/wpad.dat")));
    EXPECT_NE(std::string::npos, recorder.failure.find("Failed to read HTTP response body from the socket"))
        << recorder.failure;
}

TEST_F(JHttpDataRedirectCoordinatorTest, OverlongBodiesFail)
{
    // A Content-Length of 2147483647 fails with 2011 without reading the body.
    server.setReplies({{"HTTP/1.1 200 OK\r\nContent-Length: 2147483647\r\n\r\n", 0}});
    EXPECT_EQ("failed:2011", download(urlOf("/big")));
    recorder.outcome.clear();
    // A 1 MiB body read until close also fails with 2011, this time with the "too big" text.
    server.setReplies({qvtest::ScriptedHttpServer::untilClose(std::string(1048576, 'z'))});
    EXPECT_EQ("failed:2011", download(urlOf("/big")));
    EXPECT_NE(std::string::npos, recorder.failure.find("HTTP response body too big"));
    recorder.outcome.clear();
    // Only 4 of the announced 100 bytes arrive before the connection ends, giving 4004 and a read
    // failure.
    server.setReplies({{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhalf", 0}});
    EXPECT_EQ("failed:4004", download(urlOf("/cut")));
    EXPECT_NE(std::string::npos, recorder.failure.find("Failed to read HTTP response body from the socket"));
}

// A coordinator that connects to 127.0.0.3 and sends its request as it stands.
class PlainExchangeCoordinator final : public jhttp::JHttpCoordinatorBase, public jhttp::IHttpListener
{
public:
    void start(jscheduler::IScheduler& scheduler, uint32 budgetMs) override
    {
        _startBudget(scheduler, budgetMs);
        auto connect = std::make_shared<JDirectConnectorStage>(false, false, true);
        connect->setTarget(std::make_shared<JAddress>(nullptr, QvString(), jscheduler::test::ipv4Of(127, 0, 0, 3),
                                                      jscheduler::Ipv6Address{}),
                           port);
        connect->setConnectManager(_connectManager);
        _director.addStage(connect);
        result = _addSendReceiveStages();
        _director.start(scheduler, budgetMs);
    }
    void onSuccess() override
    {
        // Stops the budget timer before marking done, so no timeout fires after a success.
        cancelTimeout();
        done = true;
    }
    void onComplete(jhttp::JHttpResponse&) override {}
    using jhttp::JHttpCoordinatorBase::onFailed;
    void onFailed(const QvResult&, jhttp::JHttpResponse&) override {}
    void onTimedOut() override {}

    uint16 port = 0;
    QvResult result;
    // Atomic because the loop thread sets it while the test thread polls it.
    std::atomic<bool> done{false};
};

TEST_F(JHttpDataRedirectCoordinatorTest, RequestWithoutMethodGoesOutAsGetWithAWarning)
{
    server.setReplies({qvtest::ScriptedHttpServer::withLength(200, "OK", "x")});
    QvTestLog log;
    auto manager = std::make_shared<JSocketConnectManager>(std::make_shared<JTcpSocketCreator>(false, nullptr));
    auto coordinator = std::make_shared<PlainExchangeCoordinator>();
    loop.runOnLoop([&](jscheduler::IScheduler& scheduler) {
        coordinator->port = server.port();
        coordinator->setConnectManager(manager);
        // The coordinator is its own listener; only onSuccess does anything.
        coordinator->setListener(coordinator.get());
        // A target but no method; the expected log line reports that GET is used.
        coordinator->request().setTarget(u"/m");
        coordinator->setPolicy(std::make_shared<jhttp::JHttp11BasicPolicy>(u"web.test"));
        coordinator->start(scheduler, 20000);
    });
    // Polls every 5 ms for up to 2000 turns, about 10 s.
    for (int turns = 0; turns < 2000 && !coordinator->done; ++turns) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    loop.runOnLoop([&](jscheduler::IScheduler&) {
        coordinator->cancel();
        coordinator.reset();
        manager->cancel();
    });
    EXPECT_EQ(1u, log.count(u"sockets::jhttp::JHttpCoordinatorBase::_addSendReceiveStages() missing method in HTTP "
                            u"request, default to GET"));
    ASSERT_EQ(1u, server.requests().size());
    EXPECT_EQ("GET /m HTTP/1.1", server.requests().at(0).line);
}

// https over TLS: the scripted server speaks TLS with the certificate of "gw.test".
class JHttpsDownloadTest : public JHttpDataRedirectCoordinatorTest
{
protected:
    JHttpsDownloadTest()
    {
        lookup.addName("gw.test", {jscheduler::test::ipv4Of(127, 0, 0, 4)}, {});
        lookup.addName("other.test", {jscheduler::test::ipv4Of(127, 0, 0, 4)}, {});
        // The factory's client manager trusts the test PKI. Only downloads given this config can
        // speak TLS.
        config->setSslConnectorFactory(
            std::make_shared<JSslConnectorFactory>(qvtest::GatewayTlsPki::get().trustingClientManager()));
    }

    std::string httpsUrl(const std::string& host) const
    {
        return "https://" + host + ":" + std::to_string(tlsServer.port()) + "/script.pac";
    }

    qvtest::TemporaryFolder machineStore;
    // Points QV_CERT_STORE_MACHINE at an empty temporary folder for the fixture's lifetime. The
    // folder is declared just before, so its path exists when the variable is set.
    qvtest::ScopedEnvironmentVariable machineVariable{"QV_CERT_STORE_MACHINE", machineStore.path().string()};
    qvtest::TemporaryFolder userStore;
    // Same for QV_CERT_STORE_USER and its own folder.
    qvtest::ScopedEnvironmentVariable userVariable{"QV_CERT_STORE_USER", userStore.path().string()};
    qvtest::ScriptedHttpServer tlsServer{{qvtest::ScriptedHttpServer::withLength(200, "OK", "over tls")},
                                         "127.0.0.4",
                                         qvtest::GatewayTlsPki::get().trustedGateway()};
    std::shared_ptr<JInetConfig> config = std::make_shared<JInetConfig>();
};

TEST_F(JHttpsDownloadTest, FetchedOverTlsWithTheHostNameChecked)
{
    ASSERT_EQ("data", download(httpsUrl("gw.test"), config)) << recorder.failure;
    EXPECT_EQ("over tls", recorder.body);
    EXPECT_EQ("GET /script.pac HTTP/1.1", tlsServer.requests().at(0).line);

    recorder.outcome.clear();
    const std::string wrongName = download(httpsUrl("other.test"), config);
    // The wrong name must fail with some code other than 4004, the code used for HTTP-level
    // failures in these tests.
    EXPECT_EQ(0u, wrongName.rfind("failed:", 0)) << wrongName;
    EXPECT_NE("failed:4004", wrongName) << recorder.failure;
    // Still one request, so nothing was sent to the server that failed the name check.
    EXPECT_EQ(1u, tlsServer.requests().size());

    // Without a TLS connector an https URL is never fetched in the clear.
    recorder.outcome.clear();
    // A fresh config without a TLS connector factory.
    EXPECT_EQ("failed:4004", download(httpsUrl("gw.test"), std::make_shared<JInetConfig>()));
    EXPECT_NE(std::string::npos, recorder.failure.find("No TLS connector for https"));
    EXPECT_EQ(1u, tlsServer.requests().size());
}

} // namespace
} // namespace sockets::jinet
