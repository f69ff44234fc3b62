/*
 * Checks WizReport through the files it writes. A ReportFolder opens the summary, regular and
 * net-test files. Channels from createChannel and the shared summary from getSummary collect text,
 * and writeFinalReport renders it all. The result is compared with golden files or checked by
 * counting strings. A SettableClock gives the report its time. Other tests cover runs that follow
 * one another on one report, files that cannot be opened or are symbolic links, and a summary that
 * is set, cleared and written from three threads at once.
 */
#include "wizard/lib/Report/WizReport.h"

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sockets/JInet/Interface/JDetectorsHistory.h"
#include "tests/support/WideText.h"
#include "tests/wizard/lib/Report/ReportTestFolder.h"
#include "wizard/lib/Report/WizReportChannel.h"
#include "wizard/lib/Report/WizReportSummary.h"

namespace wiz_report_test {
namespace {

using sockets::jinet::JDetectorsHistory;
using wizreporttest::goldenFile;
using wizreporttest::ReportFolder;
using wizreporttest::SettableClock;

// Counts the matches of part in text. Each search starts one past the previous match, so
// overlapping matches count: "aa" occurs twice in "aaa". An empty part matches at every position
// from 0 to text.size(), giving text.size() + 1.
std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Makes a channel of the given level. If createChannel reports an error, that is recorded as a
// non-fatal expectation, and the channel is returned as createChannel left it.
std::shared_ptr<WizReportChannel> newChannel(WizReport& report, uint32 level)
{
    std::shared_ptr<WizReportChannel> channel;
    EXPECT_EQ(report.createChannel(level, channel).getCode(), QvError::eNoError);
    return channel;
}

// Follows the same pattern for the report's shared summary object, which the tests fill through
// its setters.
std::shared_ptr<WizReportSummary> summaryOf(WizReport& report)
{
    std::shared_ptr<WizReportSummary> summary;
    EXPECT_EQ(report.getSummary(summary).getCode(), QvError::eNoError);
    return summary;
}

class WizReportTest : public ::testing::Test
{
protected:
    // The files an empty run leaves behind: the summary must match EmptySummary.txt, and the
    // regular and net-test files must stay empty.
    void expectEmptyRunFiles() const
    {
        EXPECT_EQ(_folder.read("KVLsummary.txt"), goldenFile("EmptySummary.txt"));
        EXPECT_EQ(_folder.read("KVLregular.txt"), "");
        EXPECT_EQ(_folder.read("KVLnetTest.txt"), "");
    }

    // Channels of the levels 110, 10, 60, 30 and 10, made in this order, each
    // writing a line into every file; the full summary.
    void writePopulatedRun(WizReport& report)
    {
        // Gives one display string per report file before any channel writes.
        report.setFileNames(u"Report file: KVLsummary.txt", u"Report file: KVLregular.txt",
                            u"Report file: KVLnetTest.txt");
        // Two writers share level 10 and are created apart, so the golden files show how equal
        // levels are ordered against creation order.
        const struct
        {
            uint32 level;
            std::string name;
        } writers[] = {{110, "dns"}, {10, "cda1"}, {60, "udp"}, {30, "header"}, {10, "cda2"}};
        for (const auto& writer : writers) {
            const std::shared_ptr<WizReportChannel> channel = newChannel(report, writer.level);
            // A second argument of 1 lands in KVLregular.txt, as the later test that writes "a
            // line" with 1 reads back. Only cda1 adds a fourth line, with 0 and true.
            channel->write(qvtest::qvString(writer.name + " summary"));
            channel->write(qvtest::qvString(writer.name + " regular"), 1, true);
            channel->write(qvtest::qvString(writer.name + " net test"), 2, false);
            if (writer.name == "cda1") channel->write(u"cda1 second", 0, true);
        }
        // The summary is filled after all channels: both server results, and two tried-source
        // sets, the second combining the registry and WPAD flags. WPAD is the used source.
        const std::shared_ptr<WizReportSummary> summary = summaryOf(report);
        summary->setServerResult1(u"Gateway test: connected on port 443");
        summary->setServerResult2(u"Gateway test: connected on port 80");
        summary->addTriedSources(JDetectorsHistory(JDetectorsHistory::kIE, 0));
        summary->addTriedSources(JDetectorsHistory(JDetectorsHistory::kRegistry | JDetectorsHistory::kWpad, 0));
        summary->addUsedSources(JDetectorsHistory(JDetectorsHistory::kWpad, 0));
        summary->setDpdUseful(1);
        summary->setDpdUseful(0);  // a note stays once set
        summary->setPacFound(1);
        summary->setDnsResult(u"DNS test: www.morvane.net resolved");
        summary->setSecureCommResult(u"Secure communications: succeeded");
        summary->setUdpResult(u"UDP test: succeeded");
        summary->setAddressRangeResult(u"Address ranges: 3 of 3 reachable");
    }

    SettableClock _clock;
    ReportFolder _folder;
};

TEST_F(WizReportTest, AnEmptyRunWritesTheOsSectionAndTheSummaryHeadings)
{
    // A report whose files are only opened and then finalized must write the empty-run files.
    WizReport report(_clock.clock());
    _folder.openAll(report);
    EXPECT_EQ(report.writeFinalReport().getCode(), QvError::eNoError);
    expectEmptyRunFiles();
}

TEST_F(WizReportTest, APopulatedRunOrdersChannelsByLevelThenCreation)
{
    // The clock value is set before the report is built with that clock, so any time the report
    // takes from it is fixed for the golden comparison.
    _clock.set(12500);
    WizReport report(_clock.clock());
    _folder.openAll(report);
    writePopulatedRun(report);
    EXPECT_EQ(report.writeFinalReport().getCode(), QvError::eNoError);
    // All three files are compared whole, so any change to channel order, spacing or line ends
    // shows up here.
    EXPECT_EQ(_folder.read("KVLsummary.txt"), goldenFile("PopulatedSummary.txt"));
    EXPECT_EQ(_folder.read("KVLregular.txt"), goldenFile("PopulatedRegular.txt"));
    EXPECT_EQ(_folder.read("KVLnetTest.txt"), goldenFile("PopulatedNetTest.txt"));
}

TEST_F(WizReportTest, ASecondRunShowsOnlyItsOwnResults)
{
    WizReport report(_clock.clock());
    _folder.openAll(report);
    writePopulatedRun(report);
    // ASSERT, because the rest of the test relies on the first run having been written.
    ASSERT_EQ(report.writeFinalReport().getCode(), QvError::eNoError);

    // Reopening the files and finalizing with nothing written must give exactly the empty-run
    // files. That shows writeFinalReport kept no channel or summary text from the populated run.
    _folder.openAll(report);
    EXPECT_EQ(report.writeFinalReport().getCode(), QvError::eNoError);
    expectEmptyRunFiles();

    _folder.openAll(report);
    // The third run writes one channel line at level 60 and one summary result.
    newChannel(report, 60)->write(u"second run line");
    summaryOf(report)->setUdpResult(u"UDP test: failed");
    EXPECT_EQ(report.writeFinalReport().getCode(), QvError::eNoError);
    const std::string summary = _folder.read("KVLsummary.txt");
    // Each heading and the new line must appear exactly once, so the reopened file holds only this
    // run and nothing was written twice.
    for (const char* heading : {"[OS VERSION INFO]", "[SUMMARY]", "[CONNECTION DETAILS]", "second run line"})
        EXPECT_EQ(occurrences(summary, heading), 1u) << heading << "\n" << summary;
    // The UDP result is written indented by four spaces and ends with CR LF.
    EXPECT_EQ(occurrences(summary, "    UDP test: failed\r\n"), 1u) << summary;
    // These texts were written only by the populated first run: its channel names, its "succeeded"
    // results, the notes, the gateway results and the WPAD source.
    for (const char* stale : {"cda1", "succeeded", "Note:", "Gateway test", "WPAD"})
        EXPECT_EQ(occurrences(summary, stale), 0u) << stale << "\n" << summary;
}

TEST_F(WizReportTest, AFileThatCannotBeOpenedIsAnsweredWithItsLocationAndGetsNothing)
{
    // A path under a folder that is never created, so every open below must fail.
    const std::filesystem::path missing = _folder.path("missing");
    const QvString inMissing = qvtest::qvString((missing / "KVLsummary.txt").string());
    WizReport report(_clock.clock());
    // All four file-opening calls get the same path. Each must fail with eNotFound and return a
    // message that names wizreport.cpp.
    for (const QvResult& result : {report.createSummaryFile(inMissing), report.createRegularFile(inMissing),
                                   report.createNetTestFile(inMissing), report.openBackupLog(inMissing)}) {
        EXPECT_EQ(result.getCode(), QvError::eNotFound);
        EXPECT_NE(qvtest::message(result).find("wizreport.cpp"), std::string::npos) << qvtest::message(result);
    }
    // A channel can still be made and written after the failures, but finalizing reports the same
    // eNotFound.
    newChannel(report, 10)->write(u"a line");
    EXPECT_EQ(report.writeFinalReport().getCode(), QvError::eNotFound);
    // None of the failed opens created the folder.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// A run whose report went nowhere says so; the next run starts afresh.
TEST_F(WizReportTest, AReportFileThatIsNotOpenFailsTheReportAndOnlyThatRun)
{
    WizReport report(_clock.clock());
    // Finalizing before any file was opened fails with eNotInitialized, and the message names
    // report file 0.
    const QvResult neverOpened = report.writeFinalReport();
    EXPECT_EQ(neverOpened.getCode(), QvError::eNotInitialized);
    EXPECT_NE(qvtest::message(neverOpened).find("Report file 0 was not opened"), std::string::npos);

    _folder.openAll(report);
    // After all files are opened, only the net-test file is replaced by one that cannot be opened.
    EXPECT_EQ(report.createNetTestFile(qvtest::qvString(_folder.path("missing/KVLnetTest.txt").string())).getCode(),
              QvError::eNotFound);
    // The line goes to the regular file, which still receives it even though the run as a whole
    // fails with eNotFound.
    newChannel(report, 10)->write(u"a line", 1, false);
    EXPECT_EQ(report.writeFinalReport().getCode(), QvError::eNotFound);
    EXPECT_NE(_folder.read("KVLregular.txt").find("a line"), std::string::npos);

    // The next run, with all files open, succeeds and shows nothing of the failed one.
    _folder.openAll(report);
    EXPECT_EQ(report.writeFinalReport().getCode(), QvError::eNoError);
    expectEmptyRunFiles();
}

TEST_F(WizReportTest, AReportFileIsNeverOpenedThroughALink)
{
    // The links' target sits in a subfolder and holds a known text.
    std::filesystem::create_directory(_folder.path("elsewhere"));
    {
        // The temporary stream is closed at the end of its statement, so "kept" is on disk before
        // the links are made.
        std::ofstream(_folder.path("elsewhere/kept.txt")) << "kept";
    }
    // Both the summary file and the backup log are symbolic links to the same target.
    for (const char* name : {"KVLsummary.txt", "KVLbackup.txt"})
        std::filesystem::create_symlink(_folder.path("elsewhere/kept.txt"), _folder.path(name));
    WizReport report(_clock.clock());
    // Opening either link fails, and so does the final report, whose files were never opened.
    EXPECT_TRUE(report.createSummaryFile(_folder.qvPath("KVLsummary.txt")).failed());
    EXPECT_TRUE(report.openBackupLog(_folder.qvPath("KVLbackup.txt")).failed());
    EXPECT_TRUE(report.writeFinalReport().failed());
    // The target's content is unchanged, so nothing was written or truncated through a link.
    EXPECT_EQ(_folder.read("elsewhere/kept.txt"), "kept");
}

// A cancelled test may still set its result while the next run clears the
// summary and writes its report: neither may tear the other's texts.
TEST_F(WizReportTest, TheSummaryIsSetClearedAndWrittenFromSeveralThreadsAtOnce)
{
    WizReport report(_clock.clock());
    // All three threads share this one summary object taken from the report.
    const std::shared_ptr<WizReportSummary> summary = summaryOf(report);
    // The text is 13 + 200 = 213 characters long; it is the line the last check looks for once the
    // threads are done.
    const QvString longResult(qvtest::qvString("QvRPC failed " + std::string(200, 'x')));
    constexpr int kRounds = 20000;
    // The setter sets two results and adds a tried source 20000 times, while the clearer clears
    // the summary as many times.
    std::thread setter([&] {
        for (int round = 0; round < kRounds; ++round) {
            summary->setSecureCommResult(longResult);
            summary->setDnsResult(longResult);
            summary->addTriedSources(JDetectorsHistory(JDetectorsHistory::kIE, 0));
        }
    });
    std::thread clearer([&] {
        for (int round = 0; round < kRounds; ++round) summary->clear();
    });
    for (int round = 0; round < kRounds / 20; ++round) summary->writeLines();
    setter.join();
    clearer.join();

    // reset clears whatever the threads left, so only the result set next can appear in the
    // report.
    report.reset();
    summary->setSecureCommResult(longResult);
    _folder.openAll(report);
    ASSERT_EQ(report.writeFinalReport().getCode(), QvError::eNoError);
    // Expects exactly one whole line: four spaces, the 213 characters, then CR LF.
    EXPECT_EQ(occurrences(_folder.read("KVLsummary.txt"), "    " + qvtest::utf8(longResult) + "\r\n"), 1u);
}

} // namespace
} // namespace wiz_report_test
