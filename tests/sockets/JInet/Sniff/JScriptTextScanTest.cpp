/*
 * Checks the script text scan on fixed inputs. scanPacScriptText finds PROXY and SOCKS values with
 * their score deltas, scanInsScriptText reads INS proxy keys and the redirect URL, and
 * isInsScriptText tells INS text from PAC text once it is lowercased. describe turns the finds
 * into strings so whole lists compare in one check.
 */
#include "sockets/JInet/Sniff/JScriptTextScan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/WideText.h"

namespace sockets::jinet {
namespace {

// "type host:port delta" of each find, in order.
std::vector<std::string> describe(const std::vector<JScriptProxyFind>& finds)
{
    std::vector<std::string> lines;
    for (const JScriptProxyFind& find : finds)
        lines.push_back(std::string(find.endpoint.type == eProxySocks ? "socks " : "http ") +
                        qvtest::utf8(find.endpoint.toString()) + " " + std::to_string(find.scoreDelta));
    return lines;
}

TEST(JScriptTextScanTest, PacWordsFollowedByWhiteSpaceNameTheirProxies)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<std::string> finds;
    };
    // Each case gives the expected finds in order. The keyword matches in any case, must stand
    // alone and must be followed by white space, and values without a host or with port 0 or above
    // 65535 are dropped.
    const std::vector<Case> cases = {
        {"return text", "function FindProxyForURL(url, host) { return \"PROXY a.test:8080; SOCKS b.test:1080\"; }",
         {"http a.test:8080 -20", "socks b.test:1080 -25"}},
        {"every occurrence, comments too", "// proxy c.test:1\nreturn 'Proxy d.test:2';",
         {"http c.test:1 -20", "http d.test:2 -20"}},
        {"word glued to a quote or letter", "var proxy=\"PROXY\"; PROXYx e.test:3; \"proxy\"f.test:4", {}},
        {"two spaces and a tab", "PROXY  \ta.test:80", {"http a.test:80 -20"}},
        {"host case kept, IPv6 in brackets", "PROXY Big.Test:81;SOCKS [::1]:1080",
         {"http Big.Test:81 -20", "socks [::1]:1080 -25"}},
        {"invalid values skipped", "PROXY nohost; PROXY a.test:0; PROXY a.test:99999; PROXY \r\n", {}},
        {"DIRECT gives nothing", "return 'DIRECT';", {}},
        {"keyword at the very end", "proxy", {}},
        {"value running to the end", "socks s.test:1080", {"socks s.test:1080 -25"}},
    };
    // The case name is streamed so a failing row can be identified.
    for (const Case& c : cases) EXPECT_EQ(describe(scanPacScriptText(c.text)), c.finds) << c.name;
}

TEST(JScriptTextScanTest, InsKeysMatchInAnyCaseAndRedirectsAreFound)
{
    const std::string ins = "[URL]\r\nAutoConfigJSURL=http://next.test/two.ins\r\nAutoConfigURL=http://other/\r\n"
                            "[Proxy]\r\nHTTP_Proxy_Server=Proxy.Corp.Test:8080\r\n"
                            "Secure_Proxy_Server = secure.test:443\r\nSOCKS_PROXY_SERVER=socks.test:1080\r\n";
    std::string redirect;
    // isInsScriptText expects text already passed through lowerCaseScriptText.
    EXPECT_TRUE(isInsScriptText(lowerCaseScriptText(ins)));
    // The HTTP and secure keys give delta 0 and the SOCKS key -5. Spaces around '=' are accepted,
    // and the host's case is kept.
    EXPECT_EQ(describe(scanInsScriptText(ins, redirect)),
              (std::vector<std::string>{"http Proxy.Corp.Test:8080 0", "http secure.test:443 0",
                                        "socks socks.test:1080 -5"}));
    // AutoConfigJSURL wins over AutoConfigURL when both are present.
    EXPECT_EQ(redirect, "http://next.test/two.ins");

    // AutoConfigURL when there is no JS key; a value right at the key's end is none.
    EXPECT_TRUE(describe(scanInsScriptText("[proxy]\nhttp_proxy_serverx.test:1\nautoconfigurl=http://a/b", redirect))
                    .empty());
    EXPECT_EQ(redirect, "http://a/b");
    scanInsScriptText("[proxy]\nAutoConfigURL", redirect);
    EXPECT_EQ(redirect, "");
    // PAC text is not taken for INS, even with a PROXY value inside.
    EXPECT_FALSE(isInsScriptText(lowerCaseScriptText("function FindProxyForURL() { return 'PROXY [a]:1'; }")));
}

} // namespace
} // namespace sockets::jinet
