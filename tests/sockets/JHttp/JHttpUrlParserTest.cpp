/*
 * Checks JHttpUrlParser and JProxyUrlParser against tables of input texts, where each row gives a
 * text, whether it should parse, and the parts and rebuilt texts expected when it does. The URL
 * rows expect a lowercased scheme and host and the scheme's default port when none is given (80
 * for http, 443 for https). They expect bracketed IPv6 hosts without their brackets and ports only
 * in 1..65535, written in digits alone. A failing row is named through httpUrlCaseLabel, so the
 * report shows which text broke.
 */
#include "sockets/JHttp/JHttpUrl.h"

#include <gtest/gtest.h>

#include <string>

namespace sockets::jhttp {
namespace {

std::string httpUrlCaseLabel(const char16_t* text)
{
    std::string label;
    for (; *text != 0; ++text) label.push_back(*text < 128 ? static_cast<char>(*text) : '?');
    return label;
}

// One row of the URL table; invalid rows give only text and valid, and their defaulted parts are
// never compared because the loop takes the empty-output branch for them.
struct UrlParseCase
{
    const char16_t* text;
    bool valid;
    const char16_t* scheme = u"";
    const char16_t* host = u"";
    uint16 port = 0;
    const char16_t* path = u"";
    const char16_t* fragment = u"";
    // pathText is the request-target form, path with a leading '/' and any '#fragment': path a/b
    // and fragment f give /a/b#f, while urlText is the whole rebuilt URL.
    const char16_t* pathText = u"";
    const char16_t* urlText = u"";
};

TEST(JHttpUrlParserTest, ParsesTheTableOfUrls)
{
    // An explicit port equal to the other scheme's default (https on 80) is kept in the URL text.
    // A missing closing bracket still yields the IPv6 host, and IPv6 hosts are rebuilt without
    // brackets. A doubled slash after the host leaves /lead as the path, yet pathText and the
    // rebuilt URL carry one slash.
    const UrlParseCase cases[] = {
        {u"HTTP://Web.TEST:8080/a/b#f", true, u"http", u"web.test", 8080, u"a/b", u"f", u"/a/b#f",
         u"http://web.test:8080/a/b#f"},
        {u"web.test", true, u"http", u"web.test", 80, u"", u"", u"/", u"http://web.test/"},
        {u"https://secure.test/x", true, u"https", u"secure.test", 443, u"x", u"", u"/x",
         u"https://secure.test/x"},
        {u"https://secure.test:80/", true, u"https", u"secure.test", 80, u"", u"", u"/",
         u"https://secure.test:80/"},
        {u"http://[::1]:8080/p", true, u"http", u"::1", 8080, u"p", u"", u"/p", u"http://::1:8080/p"},
        {u"http://[::1]/p", true, u"http", u"::1", 80, u"p", u"", u"/p", u"http://::1/p"},
        {u"http://[FE80::1", true, u"http", u"fe80::1", 80, u"", u"", u"/", u"http://fe80::1/"},
        {u"http://h//lead", true, u"http", u"h", 80, u"/lead", u"", u"/lead", u"http://h/lead"},
        {u"http://h:1/", true, u"http", u"h", 1, u"", u"", u"/", u"http://h:1/"},
        {u"http://h:65535", true, u"http", u"h", 65535, u"", u"", u"/", u"http://h:65535/"},
        {u"http://h:65534", true, u"http", u"h", 65534, u"", u"", u"/", u"http://h:65534/"},
        {u"http://[::1]x/p", false},
        {u"http://h:0/", false},
        {u"http://h:65536/", false},
        {u"http://h:abc/", false},
        {u"http://h:80x/", false},
        {u"http://h:/", false},
        {u"http://h:-1/", false},
    };
    for (const UrlParseCase& c : cases) {
        const JHttpUrlParser url(c.text);
        // ASSERT stops the test at the first misjudged row, since the part checks would mean
        // nothing for it.
        ASSERT_EQ(c.valid, url.isValid()) << httpUrlCaseLabel(c.text);
        if (!c.valid) {
            // A rejected text must leave no partial host, URL text or path text behind.
            EXPECT_TRUE(url.getHost() == u"");
            EXPECT_TRUE(url.toUrlText() == u"");
            EXPECT_TRUE(url.pathText() == u"");
            continue;
        }
        EXPECT_TRUE(url.getScheme() == c.scheme);
        EXPECT_TRUE(url.getHost() == c.host);
        EXPECT_EQ(c.port, url.getPort());
        EXPECT_TRUE(url.getPath() == c.path);
        EXPECT_TRUE(url.getFragment() == c.fragment);
        EXPECT_TRUE(url.pathText() == c.pathText);
        EXPECT_TRUE(url.toUrlText() == c.urlText);
    }
}

// The port is dropped only when it equals the default of the URL's own scheme: 443 is left out for
// https but kept for http.
TEST(JHttpUrlParserTest, HostPortTextLeavesOutTheSchemesDefaultPort)
{
    EXPECT_TRUE(JHttpUrlParser(u"https://s.test/").hostPortText() == u"s.test");
    EXPECT_TRUE(JHttpUrlParser(u"http://s.test:443/").hostPortText() == u"s.test:443");
    EXPECT_TRUE(JHttpUrlParser(u"http://web.test:8080/").hostPortText() == u"web.test:8080");
}

struct ProxyParseCase
{
    const char16_t* text;
    bool valid;
    const char16_t* host = u"";
    uint16 port = 0;
};

TEST(JProxyUrlParserTest, SplitsAtTheLastColonAndTrims)
{
    // Host and port split at the last colon, so the unbracketed ::1:65535 gives host ::1 and port
    // 65535. Whitespace around host and port is trimmed, even inside brackets, and the host keeps
    // its case, unlike in the URL parser.
    const ProxyParseCase cases[] = {
        {u"proxy.test:3128", true, u"proxy.test", 3128},
        {u" \tProxy.Test \r\n: 8080 \n", true, u"Proxy.Test", 8080},
        {u"[::1]:3128", true, u"::1", 3128},
        {u"[ fe80::1 ]:1", true, u"fe80::1", 1},
        {u"::1:65535", true, u"::1", 65535},
        {u"host:65534", true, u"host", 65534},
        {u"host", false},
        {u" :3128", false},
        {u"host:0", false},
        {u"host:65536", false},
        {u"host:port", false},
        {u"host:", false},
        // Brackets around nothing name no host.
        {u"[]:8", false},
        {u"[ ]:7", false},
        {u" [\t] :3128", false},
    };
    for (const ProxyParseCase& c : cases) {
        const JProxyUrlParser proxy(c.text);
        ASSERT_EQ(c.valid, proxy.isValid()) << httpUrlCaseLabel(c.text);
        if (!c.valid) continue;
        EXPECT_TRUE(proxy.getHost() == c.host) << httpUrlCaseLabel(c.text);
        EXPECT_EQ(c.port, proxy.getPort());
        // A proxy text never yields a scheme or a path, so both must read empty even for valid
        // rows.
        EXPECT_TRUE(proxy.getScheme() == u"");
        EXPECT_TRUE(proxy.getPath() == u"");
    }
}

} // namespace
} // namespace sockets::jhttp
