#include "wizard/lib/Report/WizReportChannel.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/Shared/File/QvFile.h"
#include "tests/support/WideText.h"
#include "tests/wizard/lib/Report/ReportTestFolder.h"
#include "wizard/lib/Report/IWizReportChannels.h"

namespace wiz_report_channel_test {
namespace {

using wizreporttest::ReportFolder;
using wizreporttest::SettableClock;

// Keeps the backup lines that a channel hands on.
class RecordingBackup final : public IWizReportChannels
{
public:
    QvResult getSummary(std::shared_ptr<WizReportSummary>&) override { return QvResult(QvError::eNotImplemented); }
    QvResult createChannel(uint32, std::shared_ptr<WizReportChannel>&) override
    {
        return QvResult(QvError::eNotImplemented);
    }
    QvResult writeBackupLine(const QvString& text) override
    {
        lines.push_back(qvtest::utf8(text));
        return QvResult(QvError::eNoError);
    }

    std::vector<std::string> lines;
};

std::string dumped(WizReportChannel& channel, uint32 index)
{
    ReportFolder folder;
    QvFile file;
    EXPECT_EQ(file.open(folder.qvPath("dump.txt"), QvFile::kAccessWrite, QvFile::kCreateAlways,
                        QvFile::kFlagTextMode)
                  .getCode(),
              QvError::eNoError);
    channel.dump(index, file);
    file.close();
    return folder.read("dump.txt");
}

TEST(WizReportChannelTest, StampsAndBackupPrefixesAreFormattedToTheirWidths)
{
    struct Case
    {
        uint32 key;
        uint32 index;
        bool stamped;
        uint64 milliseconds;
        std::string line;
        std::string backup;
    } cases[] = {
        {0x3C0003, 1, true, 12500, "time:   12.500 / text", "{3C0003  1} time:   12.500 / text"},
        {0, 0, false, 12500, "text", "{     0  0} text"},
        {0x6E0000, 2, true, 0, "time:    0.000 / text", "{6E0000  2} time:    0.000 / text"},
        {0xA0001, 0, true, 123456789, "time: 123456.789 / text", "{ A0001  0} time: 123456.789 / text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SettableClock clock;
        clock.set(c.milliseconds);
        RecordingBackup backup;
        WizReportChannel channel(c.key, &backup, clock.clock());
        EXPECT_EQ(channel.write(u"text", c.index, c.stamped).getCode(), QvError::eNoError);
        EXPECT_EQ(backup.lines, std::vector<std::string>{c.backup});
        EXPECT_EQ(dumped(channel, c.index), c.line + "\r\n");
    }
}

TEST(WizReportChannelTest, OnlyIndexesZeroToTwoExist)
{
    RecordingBackup backup;
    WizReportChannel channel(0x10000, &backup, SettableClock().clock());
    EXPECT_EQ(channel.write(u"lost", 3, false).getCode(), QvError::eBadParameter);
    EXPECT_TRUE(backup.lines.empty());
    for (uint32 index = 0; index < 3; ++index) EXPECT_EQ(dumped(channel, index), "");
}

TEST(WizReportChannelTest, ADetachedChannelForgetsItsLinesAndItsBackup)
{
    RecordingBackup backup;
    WizReportChannel channel(0x10000, &backup, SettableClock().clock());
    channel.write(u"first\nwith a line feed");
    EXPECT_EQ(dumped(channel, 0), "first\r\nwith a line feed\r\n");
    channel.clearLines();
    channel.write(u"second");
    EXPECT_EQ(dumped(channel, 0), "second\r\n");
    channel.detach();
    channel.write(u"third");
    EXPECT_EQ(dumped(channel, 0), "third\r\n");
    EXPECT_EQ(backup.lines.size(), 2u);
}

// A test that keeps writing must not grow the report without bound: past the
// cap, lines are counted, kept out of the backup log and shown as one marker.
TEST(WizReportChannelTest, LinesPastTheCapAreOnlyCountedAndEndTheDumpAsOneMarker)
{
    RecordingBackup backup;
    WizReportChannel channel(0x10000, &backup, SettableClock().clock());
    const std::size_t written = WizReportChannel::kMaxLines + 25;
    for (std::size_t line = 0; line < written; ++line) channel.write(qvtest::qvString(std::to_string(line)), 1, true);
    channel.write(u"summary line");
    EXPECT_EQ(backup.lines.size(), WizReportChannel::kMaxLines + 1);

    const std::string regular = dumped(channel, 1);
    const std::string last = "time:    0.000 / " + std::to_string(WizReportChannel::kMaxLines - 1) + "\r\n";
    EXPECT_NE(regular.find(last + "... 25 more lines not kept\r\n"), std::string::npos);
    EXPECT_EQ(regular.size(), regular.rfind("... 25 more lines not kept\r\n") + 28);
    EXPECT_EQ(dumped(channel, 0), "summary line\r\n");

    channel.clearLines();
    channel.write(u"next run", 1, false);
    EXPECT_EQ(dumped(channel, 1), "next run\r\n");
}

} // namespace
} // namespace wiz_report_channel_test
