#include "wizard/lib/Impl/WizSocketTrace.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "runtime/Shared/File/QvFile.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WideText.h"
#include "tests/wizard/lib/Report/ReportTestFolder.h"
#include "wizard/lib/Impl/WizTraceRedactor.h"
#include "wizard/lib/Report/WizReportChannel.h"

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

std::string dumpedRegularLines(WizReportChannel& channel)
{
    wizreporttest::ReportFolder folder;
    QvFile file;
    EXPECT_EQ(file.open(folder.qvPath("regular.txt"), QvFile::kAccessWrite, QvFile::kCreateAlways, QvFile::kFlagTextMode)
                  .getCode(),
              QvError::eNoError);
    channel.dump(1, file);
    file.close();
    return folder.read("regular.txt");
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A peer that keeps sending: the trace keeps the socket's first bytes (the
// handshake), then only counts, and says at the close how much it left out.
TEST(WizSocketTraceTest, ASocketDumpsItsFirstBytesUpToItsBudgetThenOnlyCounts)
{
    const auto channel = std::make_shared<WizReportChannel>(0x280001, nullptr, wizreporttest::SettableClock().clock());
    {
        WizSocketTrace trace(7, channel);
        const std::string hello = "HELLO\r\n";
        trace.onRead(reinterpret_cast<const uint8*>(hello.data()), static_cast<uint32>(hello.size()));
        const std::string frame(1000, '\x01');
        for (int read = 0; read < 10000; ++read)
            trace.onRead(reinterpret_cast<const uint8*>(frame.data()), static_cast<uint32>(frame.size()));
        trace.onClosing();
    }
    const std::string regular = dumpedRegularLines(*channel);
    EXPECT_NE(regular.find("socket 7 read 7 bytes\r\n\r\n  HELLO\\r\\n\r\n"), std::string::npos);
    // 65536 bytes in all: 7 + 65 whole frames + 529 bytes of the 66th.
    EXPECT_EQ(occurrences(regular, "socket 7 read 1000 bytes"), 66u);
    EXPECT_NE(regular.find("  ... 471 more bytes not shown\r\n"), std::string::npos);
    EXPECT_NE(regular.find("  ... 9934000 more bytes not shown\r\n\r\n"), std::string::npos);
    EXPECT_EQ(occurrences(regular, "more bytes not shown"), 2u);
    EXPECT_NE(regular.find("socket 7 closed"), std::string::npos);
    EXPECT_LT(regular.size(), 512u * 1024u);
}

TEST(WizSocketTraceTest, ATraceEndedWithoutACloseStillCountsWhatItLeftOut)
{
    const auto channel = std::make_shared<WizReportChannel>(0x280001, nullptr, wizreporttest::SettableClock().clock());
    {
        WizSocketTrace trace(8, channel);
        const std::string frame(WizSocketTrace::kMaxDumpBytes, 'a');
        for (int write = 0; write < 5; ++write)
            trace.onWritten(reinterpret_cast<const uint8*>(frame.data()), static_cast<uint32>(frame.size()));
        trace.onWritten(reinterpret_cast<const uint8*>(frame.data()), 5);
    }
    const std::string regular = dumpedRegularLines(*channel);
    EXPECT_EQ(occurrences(regular, "socket 8 write"), 4u);
    EXPECT_NE(regular.find("  ... 16389 more bytes not shown\r\n"), std::string::npos);
}

} // namespace wiz_socket_trace_test
} // namespace wizimpltest
