/*
 * Tests QvMiniDump, which encodes dump bytes as Base64 and logs them between "MDUMP BEGIN <count>"
 * and "MDUMP END" lines, and which writes crash dumps through a folder it leaves without files.
 * debugging_test::RecordCapture collects the logged records, and restoreDump turns the logged
 * lines back into dump bytes, so each test compares what was logged with the input. The folder
 * tests point TMPDIR at a fresh temporary folder. They also reset the configured dump folder
 * before and after each test, because setFolder keeps its value across tests.
 */
#include "runtime/Shared/Debugging/QvMiniDump.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

#include "DebuggingTestSupport.h"
#include "platform/crash/CrashDumpReader.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvBase64.h"
#include "runtime/Shared/Strings/QvString.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WideText.h"

namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using qvtest::utf8;

std::vector<uint8_t> randomBytes(std::size_t count, unsigned seed)
{
    // A fixed seed gives the same bytes on every run.
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(generator());
    return bytes;
}

// Files (not folders) anywhere under the folder.
std::vector<std::filesystem::path> filesUnder(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    // Only files count, so the dump folder itself may remain while any dump file must be gone.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_directory()) files.push_back(entry.path());
    }
    return files;
}

TEST(QvMiniDumpTest, DumpDataIsLoggedIn900CharacterLines)
{
    // 1500 bytes make 2000 Base64 characters.
    const std::vector<uint8_t> bytes = randomBytes(1500, 1);
    debugging_test::RecordCapture capture;
    // A nonzero result means the data was logged.
    EXPECT_NE(QvMiniDump::logDumpData(bytes.data(), bytes.size()), 0);
    const std::vector<std::string> lines = capture.messages();
    // 2000 characters split at 900 give data lines of 900, 900 and 200, between the BEGIN and END
    // lines.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "MDUMP BEGIN 2000");
    // Each data line has a 6-character prefix before its Base64 text.
    EXPECT_EQ(lines[1].size(), 6u + 900u);
    EXPECT_EQ(lines[2].size(), 6u + 900u);
    EXPECT_EQ(lines[3].size(), 6u + 200u);
    EXPECT_EQ(lines[4], "MDUMP END");
    for (const qvtest::CapturedLogRecord& record : capture.records()) EXPECT_EQ(record.level, 6);

    // The lines give the bytes back (restoreDump also inflates: compare the Base64 here).
    std::string joined = lines[1].substr(6) + lines[2].substr(6) + lines[3].substr(6);
    QvString expected;
    ASSERT_TRUE(QvBase64::encode(expected, bytes.data(), static_cast<uint32>(bytes.size()), 0).succeeded());
    EXPECT_EQ(joined, utf8(expected));
}

TEST(QvMiniDumpTest, NoDumpDataIsAFailure)
{
    debugging_test::RecordCapture capture;
    // A null buffer of size 0 returns 0 and logs one message.
    EXPECT_EQ(QvMiniDump::logDumpData(nullptr, 0), 0);
    EXPECT_THAT(capture.messages(), ElementsAre("Crash dump size is zero."));
}

TEST(QvMiniDumpTest, CompressedDumpsComeBackExactlyAndTheirBytesAreZeroed)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> dump;
    };
    std::vector<uint8_t> repetitive(300000);
    for (std::size_t index = 0; index < repetitive.size(); ++index) repetitive[index] = static_cast<uint8_t>(index % 7);
    // Random bytes barely shrink, the period-7 pattern shrinks a lot, and one byte is the smallest
    // input.
    for (Case& c : std::vector<Case>{{"incompressible", randomBytes(50000, 2)}, {"repetitive", repetitive},
                                     {"one byte", {0x42}}}) {
        // A copy is passed because the call zeroes its input, while c.dump is kept for the
        // comparison.
        std::vector<uint8_t> data = c.dump;
        debugging_test::RecordCapture capture;
        EXPECT_NE(QvMiniDump::compressAndLogData(data.data(), data.size()), 0) << c.name;
        EXPECT_EQ(debugging_test::restoreDump(capture.messages()), c.dump) << c.name;
        // Every byte of the passed buffer is zero afterwards.
        EXPECT_EQ(std::count(data.begin(), data.end(), 0), static_cast<long>(data.size())) << c.name;
    }
}

class QvMiniDumpFolderTest : public ::testing::Test
{
protected:
    void SetUp() override { QvMiniDump::setFolder(nullptr); }
    void TearDown() override { QvMiniDump::setFolder(nullptr); }

    qvtest::TemporaryFolder temporary;
    // Declared after temporary, so the folder exists before TMPDIR is pointed at it; members are
    // built in declaration order.
    qvtest::ScopedEnvironmentVariable tmpdir{"TMPDIR", temporary.path().string()};
};

TEST_F(QvMiniDumpFolderTest, ADumpGoesThroughTheTemporaryFolderAndLeavesNoFile)
{
    debugging_test::RecordCapture capture;
    QvDebug::setThreadLogName(u"Dumper");
    // With a null first argument, the dump records no exception, as the parsed result below shows.
    EXPECT_NE(QvMiniDump::createDump(nullptr, 60000), 0);
    QvDebug::endThreadLogName();

    const std::vector<std::string> lines = capture.messages();
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[0], "QvDumpThread::run()");
    // With no folder configured, the dump goes to a subfolder of TMPDIR, which is logged with a
    // trailing slash.
    EXPECT_EQ(lines[1], ": " + (temporary.path() / "MorvaneDumps").string() + "/");
    EXPECT_EQ(lines[2], "Starting crash dump generation...");
    EXPECT_EQ(lines[3], "Crash dump data successfully generated.");
    EXPECT_THAT(lines[4], StartsWith("MDUMP BEGIN "));
    EXPECT_EQ(lines.back(), "MDUMP END");
    // The dump thread logs under the name of the thread it dumps.
    for (const qvtest::CapturedLogRecord& record : capture.records()) EXPECT_EQ(record.thread, u"Dumper");

    // The logged lines hold a complete dump that the crash reader can parse.
    const std::vector<uint8_t> dump = debugging_test::restoreDump(lines);
    std::string error;
    const auto parsed = platform::crash::readCrashDump(dump.data(), dump.size(), &error);
    ASSERT_TRUE(parsed.has_value()) << error;
    EXPECT_FALSE(parsed->exception.has_value());
    EXPECT_FALSE(parsed->modules.empty());

    EXPECT_TRUE(std::filesystem::is_directory(temporary.path() / "MorvaneDumps"));
    // The folder is kept, but the dump file is gone once it has been logged.
    EXPECT_TRUE(filesUnder(temporary.path()).empty());
    EXPECT_EQ(utf8(QvMiniDump::getFolder()), (temporary.path() / "MorvaneDumps").string() + "/");
}

TEST_F(QvMiniDumpFolderTest, TheConfiguredFolderIsUsedAndClearingItGoesBackToTheTemporaryFolder)
{
    const std::filesystem::path configured = temporary.path() / "configured" / "dumps";
    {
        debugging_test::RecordCapture capture;
        const std::u16string folder = configured.u16string();
        QvMiniDump::setFolder(folder.c_str());
        // setFolder logs one level-0 record naming itself and the new folder.
        EXPECT_THAT(capture.records(), ::testing::SizeIs(1));
        EXPECT_EQ(capture.records()[0].level, 0);
        EXPECT_EQ(capture.records()[0].function, u"QvMiniDump::setFolder()");
        EXPECT_EQ(capture.records()[0].message, u": " + folder);
        EXPECT_NE(QvMiniDump::createDump(nullptr, 60000), 0);
        // Both missing levels of the configured path were created.
        EXPECT_TRUE(std::filesystem::is_directory(configured));
    }
    debugging_test::RecordCapture capture;
    QvMiniDump::setFolder(u"");
    // An empty folder is logged as "(empty)", and the dump goes back to the TMPDIR subfolder.
    EXPECT_EQ(capture.messages().front(), ": (empty)");
    EXPECT_NE(QvMiniDump::createDump(nullptr, 60000), 0);
    EXPECT_TRUE(std::filesystem::is_directory(temporary.path() / "MorvaneDumps"));
    EXPECT_TRUE(filesUnder(temporary.path()).empty());
}

TEST_F(QvMiniDumpFolderTest, AFolderThatCannotBeMadeIsLoggedAndTheDumpFails)
{
    const std::filesystem::path blocker = temporary.path() / "file";
    { std::ofstream(blocker) << "x"; }
    QvMiniDump::setFolder((blocker / "dumps").u16string().c_str());
    debugging_test::RecordCapture capture;
    EXPECT_EQ(QvMiniDump::createDump(nullptr, 60000), 0);
    const std::vector<std::string> lines = capture.messages();
    EXPECT_THAT(lines, ::testing::Contains(::testing::StartsWith("Failed to create file " + (blocker / "dumps").string() + "/")));
    // The dump fails before any data is logged.
    EXPECT_THAT(lines, ::testing::Not(::testing::Contains(StartsWith("MDUMP BEGIN"))));
}

} // namespace
