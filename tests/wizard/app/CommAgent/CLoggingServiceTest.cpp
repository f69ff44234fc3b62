/*
 * Tests CLoggingService, which writes each record to a log file and also hands it to a remote
 * logging service when one is given. The fixture points TMPDIR at a temporary folder and supplies
 * a recording remote service. Files appear under the given name with _00 before the extension and
 * start with the mark and a header line. The tests check line format and order, the size limits
 * and how the file is cut back, and that a file name once set is kept. They also check the
 * fallback file used without a name and its move, and that after shutdown records reach only the
 * remote service.
 */
#include "wizard/app/CommAgent/CLoggingService.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvString.h"
#include "tests/support/RecordingLogSink.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WideText.h"
#include "tests/wizard/app/CommAgent/LogFileTestSupport.h"
#include "tests/wizard/app/CommAgent/RecordingRemoteLogging.h"

namespace logging_service_test {
namespace {

namespace fs = std::filesystem;

using qvtest::fileBytes;
using qvtest::fileLine;

constexpr const QvChar* kTime = qvtest::kLogTime;
// Flush timeout in milliseconds used by every test.
constexpr uint32 kFlushMs = 10000;
const std::string kMark = "\xEF\xBB\xBF";
// The text expected where the file was cut, before the line that caused the cut.
const std::string kMarker = "\r\n\r\n<<<<<<< Log file truncated here >>>>>>\r\n\r\n";

// Equal texts; otherwise where they part, without printing megabytes.
::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    // Shows 40 bytes before the first difference and 80 bytes from there in both texts, so large
    // files are never printed whole.
    const std::size_t from = at < 40 ? 0 : at - 40;
    return ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                         << ", first difference at " << at << ": \"" << actual.substr(from, 80)
                                         << "\" against \"" << expected.substr(from, 80) << "\"";
}

// The header line ends the file's first line.
std::string afterHeader(const std::string& file)
{
    // Skips past the first CR LF, which ends the header line.
    return file.substr(file.find("\r\n") + 2);
}

class CLoggingServiceTest : public ::testing::Test
{
protected:
    QvString path(const char* name) const { return qvtest::qvString((_folder.path() / name).string()); }

    qvtest::TemporaryFolder _folder;
    // Declared after _folder so the folder exists before TMPDIR points at it; the fallback test
    // depends on this.
    qvtest::ScopedEnvironmentVariable _tmpdir{"TMPDIR", _folder.path().string()};
    std::shared_ptr<qvtest::RecordingRemoteLogging> _remote = std::make_shared<qvtest::RecordingRemoteLogging>();
};

// Index 3 adds _03 to the process name in the file and in the remote record, and index 0 keeps the
// plain name. Level 4 makes neither a line nor a remote record, and an embedded line feed becomes
// CR LF inside its line.
TEST_F(CLoggingServiceTest, WritesEveryLineToTheFileAndTheRemoteServiceInOrder)
{
    CLoggingService service(_remote, path("x.log"), true);
    EXPECT_EQ(service.log(1, kTime, u"p", u"T", nullptr, nullptr, u"first", 3).getCode(), QvError::eNoError);
    service.log(2, kTime, u"p", u"T", nullptr, nullptr, u"two\nlines", 3);
    service.log(4, kTime, u"p", u"T", nullptr, nullptr, u"no line", 3);
    service.log(3, kTime, u"p", u"T", nullptr, nullptr, u"\u20ac last", 0);
    ASSERT_TRUE(service.flush(kFlushMs).succeeded());

    const std::string file = fileBytes(_folder.path() / "x_00.log");
    EXPECT_EQ(file.rfind(kMark + "Log file started at ", 0), 0u);
    EXPECT_EQ(afterHeader(file), fileLine(1, u"p_03", u"T", u"first") + fileLine(2, u"p_03", u"T", u"two\nlines") +
                                     fileLine(3, u"p", u"T", u"\u20ac last"));
    EXPECT_NE(file.find("two\r\nlines\r\n"), std::string::npos);

    const std::vector<qvtest::RemoteRecord> records = _remote->records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].process, u"p_03");
    EXPECT_EQ(records[0].index, 3);
    EXPECT_EQ(records[1].message, u"two\nlines");
    EXPECT_EQ(records[2].process, u"p");
    EXPECT_EQ(records[2].level, 3);
}

// Sizes are in KB, and 1500 and 500 answer eLessThan. 2000 and 1000 are accepted, which matches
// the bounds of 2048000 = 2000 × 1024 and 1024000 = 1000 × 1024 bytes in the next test.
TEST_F(CLoggingServiceTest, SizesBelowTheSmallestAreRaisedToIt)
{
    CLoggingService service(nullptr, path("x.log"), true);
    EXPECT_EQ(service.setMaxFileSizeKB(1500).getCode(), QvStatus::eLessThan);
    EXPECT_EQ(service.setTruncateSizeKB(500).getCode(), QvStatus::eLessThan);
    EXPECT_EQ(service.setMaxFileSizeKB(0xFFFFFFFFu).getCode(), QvError::eNoError);
    EXPECT_EQ(service.setTruncateSizeKB(1000).getCode(), QvError::eNoError);
    EXPECT_EQ(service.setMaxFileSizeKB(2000).getCode(), QvError::eNoError);
}

// With the smallest sizes the file is cut to its first 1024000 bytes once the
// service's count passes 2048000 bytes; the count adds each line's UTF-8 length
// (with its line feed) plus one.
TEST_F(CLoggingServiceTest, CutsBackToItsFirstPartAtACharacterBoundary)
{
    CLoggingService service(nullptr, path("big.log"), true);
    service.setMaxFileSizeKB(1500);
    service.setTruncateSizeKB(500);
    const fs::path file = _folder.path() / "big_00.log";
    // Flushing first writes the header, so its bytes are part of the starting count.
    ASSERT_TRUE(service.flush(kFlushMs).succeeded());
    uint64 count = fs::file_size(file);

    // Lines of about 1900 bytes, mostly three-byte characters.
    const std::u16string message = u"line " + std::u16string(620, u'\u20ac');
    const std::string line = fileLine(1, u"p", u"T", message.c_str());
    // The file line ends in CR LF; the count takes the line's length without the CR and adds one,
    // which comes to the file line's own size.
    const uint64 counted = line.size() - 1 + 1;   // without the CR, plus one
    // Adds lines while the count stays at or below 2048000, so the file ends just under the bound
    // and before is exactly count bytes.
    while (count + counted <= 2048000) {
        service.log(1, kTime, u"p", u"T", nullptr, nullptr, message.c_str(), 0);
        count += counted;
    }
    ASSERT_TRUE(service.flush(kFlushMs).succeeded());
    const std::string before = fileBytes(file);
    ASSERT_EQ(before.size(), count);

    // This line passes the bound: it follows the cut.
    service.log(1, kTime, u"p", u"T", nullptr, nullptr, message.c_str(), 0);
    ASSERT_TRUE(service.flush(kFlushMs).succeeded());
    // Steps back from byte 1024000, at most three times, while that byte is a UTF-8 continuation
    // byte (top bits 10), and lands on the first byte of the character the cut falls in.
    std::size_t cut = 1024000;
    while (cut > 1024000 - 3 && (static_cast<unsigned char>(before[cut]) & 0xC0) == 0x80) --cut;
    // The line length puts byte 1024000 inside a character, so the step back is really exercised.
    EXPECT_LT(cut, 1024000u) << "the cut should fall inside a character here";
    // The file is the part before the cut, then the marker, then the line that passed the bound.
    EXPECT_TRUE(sameBytes(fileBytes(file), before.substr(0, cut) + kMarker + line));
}

// Records logged anywhere reach the service, as the log forwarder hands them on.
class ServiceAsForwarder
{
public:
    // Installs a log sink that passes each captured record to service with index 0, and turns the
    // debug level on for its lifetime; the destructor restores the earlier setting.
    explicit ServiceAsForwarder(CLoggingService& service)
        : _debugWasOn(QvDebug::isDebugLevelEnabled()),
          _forwarder(std::make_shared<qvtest::RecordingLogSink>([&service](const qvtest::CapturedLogRecord& record) {
              service.log(record.level, record.time.c_str(), record.process.c_str(), record.thread.c_str(),
                          record.function.c_str(), record.component.c_str(), record.message.c_str(), 0);
          }))
    {
        QvDebug::enableDebugLevel(true);
    }
    ~ServiceAsForwarder() { QvDebug::enableDebugLevel(_debugWasOn); }

private:
    // Declared before _forwarder, so it reads the debug setting before the sink is installed.
    const bool _debugWasOn;
    qvtest::ScopedLogForwarder _forwarder;
};

// Once the name is x.log, setting other.log still answers eNoError, but no other_00.log appears.
// The complaint is logged at level 0 from a thread named LogFileWriter..., reaches the remote
// service and stays out of the log file.
TEST_F(CLoggingServiceTest, ANamedServiceKeepsItsNameAndItsWriterThreadsLinesOutOfTheFile)
{
    CLoggingService service(_remote, path("x.log"), true);
    {
        const ServiceAsForwarder forwarding(service);
        EXPECT_EQ(service.setLogFileName(path("other.log")).getCode(), QvError::eNoError);
        ASSERT_TRUE(service.flush(kFlushMs).succeeded());
        ASSERT_TRUE(service.flush(kFlushMs).succeeded());
    }
    EXPECT_FALSE(fs::exists(_folder.path() / "other_00.log"));
    const std::string expected = "Can not change log file name to " + (_folder.path() / "other_00.log").string() +
                                 " - it is already set to " + (_folder.path() / "x_00.log").string();
    bool reachedRemote = false;
    for (const qvtest::RemoteRecord& record : _remote->records()) {
        if (qvtest::utf8(record.message.c_str()) != expected) continue;
        reachedRemote = true;
        EXPECT_EQ(record.level, 0);
        EXPECT_EQ(record.thread.rfind(u"LogFileWriter", 0), 0u);
    }
    EXPECT_TRUE(reachedRemote);
    EXPECT_EQ(fileBytes(_folder.path() / "x_00.log").find("Can not change"), std::string::npos);
}

TEST_F(CLoggingServiceTest, WithoutANameItLogsToTheFallbackUntilTheFileIsMoved)
{
    // Without a name, lines go to commagent<pid>.log in a folder named with the effective user id
    // under TMPDIR, which the fixture set to the temporary folder.
    CLoggingService service(nullptr, QvString(), true);
    const fs::path fallback =
        _folder.path() / ("morvane-" + std::to_string(::geteuid())) / ("commagent" + std::to_string(::getpid()) + ".log");
    service.log(1, kTime, u"p", u"T", nullptr, nullptr, u"early", 0);
    ASSERT_TRUE(service.flush(kFlushMs).succeeded());
    EXPECT_EQ(fileBytes(fallback).rfind(kMark + "Log file started at ", 0), 0u);

    // Naming the file moves the fallback: the old path is gone and the new file holds early ahead
    // of late.
    ASSERT_TRUE(service.setLogFileName(path("moved.log")).succeeded());
    service.log(1, kTime, u"p", u"T", nullptr, nullptr, u"late", 0);
    ASSERT_TRUE(service.flush(kFlushMs).succeeded());
    EXPECT_FALSE(fs::exists(fallback));
    EXPECT_EQ(afterHeader(fileBytes(_folder.path() / "moved_00.log")),
              fileLine(1, u"p", u"T", u"early") + fileLine(1, u"p", u"T", u"late"));

    // Its name is fixed now.
    ASSERT_TRUE(service.setLogFileName(path("again.log")).succeeded());
    ASSERT_TRUE(service.flush(kFlushMs).succeeded());
    EXPECT_FALSE(fs::exists(_folder.path() / "again_00.log"));
}

// shutdown passes its argument on to the remote service; later records still go there but are no
// longer written to the file.
TEST_F(CLoggingServiceTest, AfterShutdownLinesReachOnlyTheRemoteService)
{
    CLoggingService service(_remote, path("x.log"), true);
    service.log(1, kTime, u"p", u"T", nullptr, nullptr, u"before", 0);
    EXPECT_EQ(service.shutdown(1).getCode(), QvError::eNoError);
    EXPECT_EQ(_remote->shutdowns(), std::vector<int32>{1});
    service.log(1, kTime, u"p", u"T", nullptr, nullptr, u"after", 0);
    // The answer of flush is not checked after shutdown.
    service.flush(kFlushMs);

    EXPECT_EQ(afterHeader(fileBytes(_folder.path() / "x_00.log")), fileLine(1, u"p", u"T", u"before"));
    const std::vector<qvtest::RemoteRecord> records = _remote->records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].message, u"after");
}

} // namespace
} // namespace logging_service_test
