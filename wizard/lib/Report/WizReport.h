#pragma once
// The technical report of the wizard's test runs. Tests write lines into report
// channels (createChannel); every line is copied at once to the backup log,
// and writeFinalReport writes the three report files at the end of a run:
//   0 summary file   the main channel's lines (the file-name line, the OS
//                    section, the summary, "[CONNECTION DETAILS]"), then the
//                    index-0 lines of every channel;
//   1 regular file   and 2 network-test file: the main channel's line of that
//                    index, then every channel's lines of that index.
// Channels appear by ascending key: by level, and within a level in the order
// they were made. Files are UTF-8 with CR LF line ends, without byte-order mark.
//
// One report serves every run of the process: writeFinalReport and reset
// forget the run's channels, the main channel's lines and the summary.
//
// Every member may be called from any thread; writeFinalReport runs after the
// run's tests have finished.

#include <array>
#include <map>
#include <memory>
#include <mutex>

#include "runtime/Shared/Code/IFoundationObject.h"
#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/File/QvFile.h"
#include "runtime/Shared/Strings/QvString.h"
#include "wizard/lib/Report/IWizReportChannels.h"
#include "wizard/lib/Report/WizLog.h"
#include "wizard/lib/Report/WizReportClock.h"

class WizReportChannel;
class WizReportSummary;

class WizReport final : public IFoundationObject, public IWizReportChannels
{
public:
    // The clock gives the channels' time stamps.
    explicit WizReport(WizReportClock clock = processStartClock());
    // Detaches every channel, then stops the backup log.
    ~WizReport() override;
    WizReport(const WizReport&) = delete;
    WizReport& operator=(const WizReport&) = delete;

    // Open report file 0, 1 or 2 (see the class comment). A failure is the open
    // error with the location appended; the file then stays closed.
    QvResult createSummaryFile(const QvString& path);
    QvResult createRegularFile(const QvString& path);
    QvResult createNetTestFile(const QvString& path);
    // Opens the backup log (WizLog::open).
    QvResult openBackupLog(const QvString& path);
    // Keeps the three texts and writes text i as the main channel's line at index
    // i, without time stamp; eNoError.
    QvResult setFileNames(const QvString& summaryText, const QvString& regularText, const QvString& netTestText);
    // Writes the OS section, the summary and "[CONNECTION DETAILS]" through the
    // main channel, fills and closes the three files that are open, stops the
    // backup log and forgets the run. A report file that is not open fails it:
    // the failure of its last open, else eNotInitialized (2007) when it was
    // never opened. Write and close errors are not reported.
    QvResult writeFinalReport();
    // Forgets the run (channels, main channel lines, summary) and empties the
    // backup log.
    void reset();

    // --- IWizReportChannels
    QvResult getSummary(std::shared_ptr<WizReportSummary>& summary) override;
    // The key is the level shifted left by 16 bits with a 16-bit counter, which
    // wraps after 65535 (a channel of an equal key then follows the older one).
    QvResult createChannel(uint32 level, std::shared_ptr<WizReportChannel>& channel) override;
    QvResult writeBackupLine(const QvString& text) override;

private:
    QvResult _createFile(uint32 index, const QvString& path);
    // eNoError when each report file is open, else why the first one is not.
    QvResult _checkFilesOpen() const;
    // Detaches the channels of the map and forgets the main channel's lines and the summary.
    void _forgetRun();

    const WizReportClock _clock;
    std::array<QvString, 3> _fileNames;
    std::array<QvFile, 3> _files;
    std::array<QvResult, 3> _openFailures;   // the last open's failure of each file
    WizLog _backupLog;
    std::mutex _lock;
    uint16 _counter = 0;                                                // guarded by _lock
    std::multimap<uint32, std::shared_ptr<WizReportChannel>> _channels; // guarded by _lock
    const std::shared_ptr<WizReportChannel> _mainChannel;
    const std::shared_ptr<WizReportSummary> _summary;
};
