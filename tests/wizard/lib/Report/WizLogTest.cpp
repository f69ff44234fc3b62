#include "wizard/lib/Report/WizLog.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/time/Clocks.h"
#include "runtime/Shared/Time/QvTime.h"
#include "tests/support/WideText.h"
#include "tests/wizard/lib/Report/ReportTestFolder.h"
#include "wizard/lib/Report/WizReport.h"
#include "wizard/lib/Report/WizReportChannel.h"

namespace wiz_log_test {
namespace {

using wizreporttest::ReportFolder;
using wizreporttest::SettableClock;

// 2024-02-29 12:34:56 UTC as a FILETIME.
constexpr std::uint64_t kFixedTime = platform::time::kFileTimeOfUnixEpoch + 1709210096ull * 10000000ull;

class FixedSystemTime
{
public:
    FixedSystemTime() { platform::time::setSystemTimeSourceForTesting([] { return kFixedTime; }); }
    ~FixedSystemTime() { platform::time::setSystemTimeSourceForTesting(nullptr); }
    FixedSystemTime(const FixedSystemTime&) = delete;
    FixedSystemTime& operator=(const FixedSystemTime&) = delete;
};

std::string localDateText()
{
    QvString date;
    QvTime::formatHttpDate(date, true);
    return qvtest::utf8(date);
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, text.size()) << "the text ends inside a line";
    return lines;
}

std::shared_ptr<WizReportChannel> newChannel(WizReport& report, uint32 level)
{
    std::shared_ptr<WizReportChannel> channel;
    EXPECT_EQ(report.createChannel(level, channel).getCode(), QvError::eNoError);
    return channel;
}

TEST(WizLogTest, TheBackupLogGrowsWhileTheRunGoesOnBetweenItsStartAndEndLines)
{
    const FixedSystemTime fixedTime;
    const std::string date = localDateText();
    ReportFolder folder;
    WizReport report(SettableClock().clock());
    folder.openAll(report);
    const std::string started = "{**} Log started\t" + date + "\r\n";
    EXPECT_EQ(folder.read("KVLbackup.txt"), started);

    newChannel(report, 0);
    newChannel(report, 0);
    newChannel(report, 0);
    newChannel(report, 60)->write(u"udp line", 1, false);
    report.setFileNames(u"summary", u"regular", u"net test");
    ASSERT_TRUE(folder.waitForText("KVLbackup.txt", "{     0  2} net test\r\n")) << folder.read("KVLbackup.txt");

    report.writeFinalReport();
    const std::vector<std::string> lines = linesOf(folder.read("KVLbackup.txt"));
    ASSERT_GE(lines.size(), 7u);
    const std::vector<std::string> head(lines.begin(), lines.begin() + 5);
    EXPECT_EQ(head, (std::vector<std::string>{"{**} Log started\t" + date, "{3C0003  1} udp line",
                                              "{     0  0} summary", "{     0  1} regular", "{     0  2} net test"}));
    EXPECT_EQ(lines.back(), "{**} Log finished\t" + date);
    EXPECT_EQ(lines[5], "{     0  0} [OS VERSION INFO]");  // the final report's lines come before the end
}

TEST(WizLogTest, LinesFromFourThreadsAllArriveWholeAndInTheirChannelsOrder)
{
    ReportFolder folder;
    WizReport report(SettableClock().clock());
    folder.openAll(report);
    constexpr int kThreads = 4;
    constexpr int kLinesPerThread = 300;
    std::vector<std::shared_ptr<WizReportChannel>> channels;
    for (int thread = 0; thread < kThreads; ++thread) channels.push_back(newChannel(report, 10));
    std::vector<std::thread> writers;
    for (int thread = 0; thread < kThreads; ++thread) {
        writers.emplace_back([&, thread] {
            for (int line = 0; line < kLinesPerThread; ++line)
                channels[thread]->write(qvtest::qvString("writer " + std::to_string(thread) + " line " +
                                                         std::to_string(line) + " " + std::string(40, 'x')),
                                        line % 3, false);
        });
    }
    for (std::thread& writer : writers) writer.join();
    report.writeFinalReport();

    std::map<std::string, int> nextLineOf;
    int channelLines = 0;
    for (const std::string& line : linesOf(folder.read("KVLbackup.txt"))) {
        const std::size_t at = line.find("writer ");
        if (at == std::string::npos) continue;
        ++channelLines;
        const std::string writer = line.substr(at, 8);
        const int number = std::stoi(line.substr(at + 14));
        EXPECT_EQ(number, nextLineOf[writer]) << line;
        nextLineOf[writer] = number + 1;
        EXPECT_EQ(line.substr(line.size() - 41), " " + std::string(40, 'x')) << line;
        const std::string prefix = "{ A000" + std::to_string(writer[7] - '0') + "  " + std::to_string(number % 3) + "} ";
        EXPECT_EQ(line.substr(0, at), prefix) << line;
    }
    EXPECT_EQ(channelLines, kThreads * kLinesPerThread);
}

TEST(WizLogTest, ResetEmptiesTheBackupLogAndTheNextLineStartsAtItsFirstByte)
{
    ReportFolder folder;
    WizReport report(SettableClock().clock());
    folder.openAll(report);
    const std::shared_ptr<WizReportChannel> before = newChannel(report, 10);
    before->write(u"before reset");
    ASSERT_TRUE(folder.waitForText("KVLbackup.txt", "before reset\r\n"));

    report.reset();
    EXPECT_EQ(folder.read("KVLbackup.txt"), "");
    before->write(u"from a channel of the last run");
    const std::shared_ptr<WizReportChannel> after = newChannel(report, 10);
    after->write(u"after reset");
    ASSERT_TRUE(folder.waitForText("KVLbackup.txt", "after reset\r\n"));
    EXPECT_EQ(folder.read("KVLbackup.txt"), "{ A0001  0} after reset\r\n");
}

TEST(WizLogTest, StopWithoutOpenAndOpenAfterStopBothWork)
{
    ReportFolder folder;
    WizLog log;
    log.stop();
    EXPECT_EQ(log.truncate().getCode(), QvError::eNoError);
    for (const char* name : {"first.txt", "second.txt"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(log.open(folder.qvPath(name)).getCode(), QvError::eNoError);
        log.writeBackupLine(u"a line\nwith two parts");
        log.stop();
        const std::vector<std::string> lines = linesOf(folder.read(name));
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[1], "a line");
        EXPECT_EQ(lines[2], "with two parts");
    }
}

} // namespace
} // namespace wiz_log_test
