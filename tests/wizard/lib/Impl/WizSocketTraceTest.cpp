#include "wizard/lib/Impl/WizSocketTrace.h"

#include <gtest/gtest.h>

#include "wizard/lib/Impl/WizTraceRedactor.h"

namespace wizimpltest {
namespace wiz_socket_trace_test {

TEST(WizSocketTraceTest, TextShowsItsLineEndsAndBinaryBecomesPaddedHexLines)
{
    EXPECT_EQ((std::vector<std::string>{"GET / HTTP/1.1\\r\\n", "Host: a\\r\\n", "lone\\r", "feed\\n", "rest"}),
              WizSocketTrace::dumpLines("GET / HTTP/1.1\r\nHost: a\r\nlone\rfeed\nrest"));
    std::string binary;
    for (int value = 0; value < 20; ++value) binary += static_cast<char>(value * 13);
    const std::vector<std::string> hex = WizSocketTrace::dumpLines(binary);
    ASSERT_EQ(2u, hex.size());
    EXPECT_EQ("00 0d 1a 27 34 41 4e 5b 68 75 82 8f 9c a9 b6 c3  ...'4AN[hu......", hex[0]);
    // The short line is padded to the width of the first.
    EXPECT_EQ("d0 dd ea f7" + std::string(12 * 3, ' ') + "  ....", hex[1]);
}

struct RedactionCase
{
    const char* name;
    std::vector<std::string> pieces; // passed one call each
    std::string shown;
};

TEST(WizSocketTraceTest, CredentialsInHeadersAreReplacedAcrossCalls)
{
    const std::string marker(WizTraceRedactor::kMarker);
    const std::vector<RedactionCase> cases{
        {"Basic credentials", {"Proxy-Authorization: Basic dXNlcjpwYXNzd29yZA==\r\n"},
         "Proxy-Authorization: Basic " + marker + "\r\n"},
        {"a header split over calls", {"GET / HTTP/1.1\r\nAuthori", "zation: Bas", "ic c2Vj", "cmV0\r\nHost: x\r\n"},
         "GET / HTTP/1.1\r\nAuthorization: Basic " + marker + "\r\nHost: x\r\n"},
        {"an NTLM challenge token", {"proxy-authenticate: NTLM TlRMTVNTUAACAAAA\r\n"},
         "proxy-authenticate: NTLM " + marker + "\r\n"},
        {"a Basic challenge stays", {"WWW-Authenticate: Basic realm=\"lab\"\r\n"},
         "WWW-Authenticate: Basic realm=\"lab\"\r\n"},
        {"a bare NTLM offer stays", {"Proxy-Authenticate: NTLM\r\n"}, "Proxy-Authenticate: NTLM\r\n"},
        {"a value without a scheme", {"Authorization: c2VjcmV0\r\n"}, "Authorization: " + marker + "\r\n"},
        {"a header name inside a value", {"X-Note: Authorization: Basic abc\r\n"},
         "X-Note: Authorization: Basic abc\r\n"},
    };
    for (const RedactionCase& test : cases) {
        SCOPED_TRACE(test.name);
        WizTraceRedactor redactor;
        std::string shown;
        for (const std::string& piece : test.pieces)
            redactor.pass(reinterpret_cast<const uint8*>(piece.data()), static_cast<uint32>(piece.size()), shown);
        EXPECT_EQ(test.shown, shown);
    }
}

} // namespace wiz_socket_trace_test
} // namespace wizimpltest
