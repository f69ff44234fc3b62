#include "platform/winhttp/WinHttpProxyForUrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/loader/SystemLibraries.h"
#include "platform/loader/WinHttpStandIn.h"
#include "platform/win32/Win32ErrorCodes.h"
#include "platform/winhttp/ProxyAnswer.h"
#include "platform/winhttp/ProxyScriptFetcher.h"
#include "platform/winhttp/WinHttpErrors.h"
#include "tests/support/ScopedSeam.h"

namespace platform::winhttp {
namespace {

// Installs a fetcher for one test and puts the previous one back.
class ScopedFetcher : public qvtest::ScopedSeam<ProxyScriptFetcher>
{
public:
    // The seam is given the setter and the new fetcher, and the previous fetcher is put back when
    // this object is destroyed.
    explicit ScopedFetcher(ProxyScriptFetcher fetcher) : ScopedSeam(&setProxyScriptFetcher, std::move(fetcher)) {}
};

ProxyScriptFetcher serving(std::uint32_t error, std::string script, std::vector<std::string>* urls = nullptr)
{
    // Everything is captured by value, including the urls pointer, so the vector it points to must
    // outlive every fetch the lambda serves.
    return [=](const std::string& url, std::chrono::milliseconds timeout, std::string& out) {
        // Every fetch must be asked for with a 30 000 ms timeout, whatever the case.
        EXPECT_EQ(timeout, std::chrono::milliseconds(30000));
        if (urls != nullptr) urls->push_back(url);
        out = script;
        return error;
    };
}

WinHttpAutoProxyOptions scriptAt(const std::u16string& url)
{
    WinHttpAutoProxyOptions options;
    // Only the config-URL flag is set, so the script is always fetched from autoConfigUrl.
    options.flags = kWinHttpAutoProxyConfigUrl;
    options.autoConfigUrl = url;
    options.autoLogonIfChallenged = true;
    return options;
}

// Opens a session through the stand-in library table, as the socket library does.
class WinHttpProxyForUrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        loader::ModuleHandle module = nullptr;
        // loadLibrary answers 0 on success and fills module, from which each entry point is looked
        // up by name.
        ASSERT_EQ(loader::loadLibrary("winhttp.dll", module), 0u);
        open = loader::entryPointAs<loader::winhttp::WinHttpOpenFunction>(loader::getProcAddress(module, "WinHttpOpen"));
        getProxy = loader::entryPointAs<loader::winhttp::WinHttpGetProxyForUrlFunction>(
            loader::getProcAddress(module, "WinHttpGetProxyForUrl"));
        close = loader::entryPointAs<loader::winhttp::WinHttpCloseHandleFunction>(
            loader::getProcAddress(module, "WinHttpCloseHandle"));
        // If any entry point is missing, SetUp stops before open is called and session stays 0.
        ASSERT_TRUE(open && getProxy && close);
        // The session is opened with the no-proxy access type and written to session, which every
        // test then uses.
        ASSERT_EQ(open(u"WinHTTP AutoProxy /1.0", kWinHttpAccessTypeNoProxy, u"", u"", 0, session), 0u);
    }
    void TearDown() override
    {
        // Restores the limits saved in previousLimits; this also runs when SetUp failed part way.
        setProxyScriptLimitsForTesting(previousLimits);
        // Closes only a session that was actually opened, and requires that closing it succeeds.
        if (close != nullptr && session != 0) {
            EXPECT_EQ(close(session), 0u);
        }
    }

    loader::winhttp::WinHttpOpenFunction open = nullptr;
    loader::winhttp::WinHttpGetProxyForUrlFunction getProxy = nullptr;
    loader::winhttp::WinHttpCloseHandleFunction close = nullptr;
    WinHttpHandle session = 0;
    // Room for well-behaved scripts on a loaded machine.
    const ProxyScriptLimits previousLimits = setProxyScriptLimitsForTesting({16u * 1024u * 1024u, std::chrono::seconds(60)});
};

TEST_F(WinHttpProxyForUrlTest, TheScriptsHttpProxiesComeBackForTheUrl)
{
    std::vector<std::string> urls;
    ScopedFetcher fetcher(serving(0,
                                  "function FindProxyForURL(url, host) {\n"
                                  "  if (dnsDomainIs(host, '.product.test')) return 'PROXY a.test:8080; SOCKS b.test:1080';\n"
                                  "  return 'DIRECT';\n"
                                  "}",
                                  &urls));
    WinHttpProxyInfo info;
    ASSERT_EQ(getProxy(session, u"https://www.product.test/meet", scriptAt(u"http://wpad.corp.test/proxy.pac"), info), 0u);
    EXPECT_EQ(info.accessType, kWinHttpAccessTypeNamedProxy);
    EXPECT_EQ(info.proxy, u"a.test:8080");
    EXPECT_EQ(info.proxyBypass, u"");
    // The fetcher was asked exactly once, for the configured script URL.
    EXPECT_EQ(urls, std::vector<std::string>{"http://wpad.corp.test/proxy.pac"});

    // elsewhere.test does not match, so the script answers DIRECT, which comes back as the
    // no-proxy access type with an empty proxy.
    ASSERT_EQ(getProxy(session, u"http://elsewhere.test/", scriptAt(u"http://wpad.corp.test/proxy.pac"), info), 0u);
    EXPECT_EQ(info.accessType, kWinHttpAccessTypeNoProxy);
    EXPECT_EQ(info.proxy, u"");
}

TEST_F(WinHttpProxyForUrlTest, FailuresAnswerTheirWinHttpErrorAndNoProxy)
{
    struct Case
    {
        const char* name;
        ProxyScriptFetcher fetcher;
        std::uint32_t error;
    };
    // A missing fetcher, a download error and any other fetch error (here 5) all become
    // unable-to-download; a timeout stays a timeout; a script one byte over kMaxProxyScriptBytes
    // counts as a failed download; a script that throws is a bad script.
    const std::vector<Case> cases = {
        {"no fetcher", nullptr, kErrorWinHttpUnableToDownloadScript},
        {"download failed", serving(kErrorWinHttpUnableToDownloadScript, ""), kErrorWinHttpUnableToDownloadScript},
        {"other fetch error", serving(5, ""), kErrorWinHttpUnableToDownloadScript},
        {"download timed out", serving(kErrorWinHttpTimeout, ""), kErrorWinHttpTimeout},
        {"script over 1 MiB", serving(0, std::string(kMaxProxyScriptBytes + 1, ' ')), kErrorWinHttpUnableToDownloadScript},
        {"bad script", serving(0, "function FindProxyForURL(u, h) { return nothing(); }"), kErrorWinHttpBadAutoProxyScript},
    };
    for (const Case& c : cases) {
        ScopedFetcher fetcher(c.fetcher);
        WinHttpProxyInfo info;
        // info starts out filled with a stale named proxy, so the checks show that every failure
        // resets it to no proxy and an empty list.
        info.accessType = kWinHttpAccessTypeNamedProxy;
        info.proxy = u"stale:1";
        EXPECT_EQ(getProxy(session, u"http://www.product.test/", scriptAt(u"http://s.test/p.pac"), info), c.error)
            << c.name;
        EXPECT_EQ(info.accessType, kWinHttpAccessTypeNoProxy) << c.name;
        EXPECT_EQ(info.proxy, u"") << c.name;
    }
}

TEST_F(WinHttpProxyForUrlTest, HandlesAndParametersAreChecked)
{
    ScopedFetcher fetcher(serving(0, "function FindProxyForURL(u, h) { return 'PROXY a.test:1'; }"));
    WinHttpProxyInfo info;
    WinHttpAutoProxyOptions detectOnly;
    detectOnly.flags = kWinHttpAutoProxyAutoDetect;
    // Auto-detect without a config URL is refused, and so are an empty target URL and an empty
    // script URL.
    EXPECT_EQ(getProxy(session, u"http://x.test/", detectOnly, info), win32::kErrorInvalidParameter);
    EXPECT_EQ(getProxy(session, u"", scriptAt(u"http://s.test/p.pac"), info), win32::kErrorInvalidParameter);
    EXPECT_EQ(getProxy(session, u"http://x.test/", scriptAt(u""), info), win32::kErrorInvalidParameter);

    WinHttpHandle other = 0;
    // open refuses access type 2 and accepts 0, and the new handle differs from the fixture's
    // session.
    EXPECT_EQ(open(u"agent", 2, u"", u"", 0, other), win32::kErrorInvalidParameter);
    ASSERT_EQ(open(u"agent", 0, u"", u"", 0, other), 0u);
    EXPECT_NE(other, session);
    EXPECT_EQ(close(other), 0u);
    // Closing a handle a second time answers invalid-handle, and so does a lookup through that
    // closed handle.
    EXPECT_EQ(close(other), kErrorWinHttpInvalidHandle);
    EXPECT_EQ(getProxy(other, u"http://x.test/", scriptAt(u"http://s.test/p.pac"), info), kErrorWinHttpInvalidHandle);
}

TEST_F(WinHttpProxyForUrlTest, AnEndlessScriptStopsAtTheConfiguredLimit)
{
    ProxyScriptLimits limits;
    // Only the run time is changed, with the rest from ProxyScriptLimits defaults; the earlier
    // limits come back in TearDown from previousLimits.
    limits.runTime = std::chrono::milliseconds(200);
    setProxyScriptLimitsForTesting(limits);
    // The endless loop must be cut off at 200 ms and reported as a bad script, so the call returns
    // instead of hanging.
    ScopedFetcher fetcher(serving(0, "function FindProxyForURL(u, h) { for (;;) {} }"));
    WinHttpProxyInfo info;
    EXPECT_EQ(getProxy(session, u"http://x.test/", scriptAt(u"http://s.test/p.pac"), info),
              kErrorWinHttpBadAutoProxyScript);
}

TEST(ProxyAnswerTest, OnlyHttpProxiesOfTheAnswerRemain)
{
    struct Case
    {
        std::string answer;
        std::string proxies;
    };
    // Keywords match in any case, blanks around ";" are trimmed, HTTP and HTTPS entries are kept,
    // DIRECT and SOCKS entries are dropped, and so is an entry naming two hosts; a tab after PROXY
    // and a trailing CRLF are accepted, and kept hosts are joined with "; ".
    const std::vector<Case> cases = {
        {"PROXY a.test:8080; SOCKS b.test:1080", "a.test:8080"},
        {"proxy a.test:8080;PROXY  [::1]:3128 ; DIRECT", "a.test:8080; [::1]:3128"},
        {"HTTP h.test:80; HTTPS s.test:443", "h.test:80; s.test:443"},
        {"DIRECT", ""},
        {"", ""},
        {"PROXY", ""},
        {"PROXY a.test:1 b.test:2; SOCKS5 c.test:3; PROXY\td.test:4\r\n", "d.test:4"},
    };
    for (const Case& c : cases) EXPECT_EQ(httpProxiesOfScriptAnswer(c.answer), c.proxies) << c.answer;
}

TEST(ProxyAnswerTest, TheHostOfAUrlIsItsAuthorityWithoutUserAndPort)
{
    struct Case
    {
        std::string url;
        std::string host;
    };
    // User info and port are removed while letter case is kept, IPv6 brackets are stripped, a "?"
    // right after the host ends it, and a text without a scheme gives an empty host.
    const std::vector<Case> cases = {
        {"http://www.product.test/x", "www.product.test"},
        {"https://user:pw@Host.Test:8443/a?b#c", "Host.Test"},
        {"http://[2001:db8::1]:80/", "2001:db8::1"},
        {"http://host.test?q", "host.test"},
        {"no-scheme", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(hostOfUrl(c.url), c.host) << c.url;
}

}  // namespace
}  // namespace platform::winhttp
