/*
 * Gathers a test run's report and writes it out at the end of the run. Every channel, the main one
 * included, copies its lines to the WizLog backup log through writeBackupLine. The main channel
 * also carries the file-name lines, the OS section and the summary. Each of the three files is
 * opened on its own and the failure of its open is kept. writeFinalReport dumps the main channel's
 * list for each index, then every map channel's list, then closes that file. writeFinalReport and
 * reset both end in _forgetRun, so the same object serves the next run.
 */
#include "wizard/lib/Report/WizReport.h"

#include <utility>
#include <vector>

#include "runtime/Code/QvPlatform.h"
#include "wizard/lib/Report/WizReportChannel.h"
#include "wizard/lib/Report/WizReportFile.h"
#include "wizard/lib/Report/WizReportSummary.h"

WizReport::WizReport(WizReportClock clock)
    : _clock(std::move(clock)),
      _mainChannel(std::make_shared<WizReportChannel>(0, this, _clock)),
      _summary(std::make_shared<WizReportSummary>(_mainChannel))
{
}

// Channels hold a raw pointer back to this report as their backup sink, so each one is detached
// before the members go. The backup log stops last, when no channel can still queue into it.
WizReport::~WizReport()
{
    {
        const std::lock_guard<std::mutex> guard(_lock);
        for (const auto& [key, channel] : _channels) channel->detach();
        _channels.clear();
    }
    _mainChannel->detach();
    _backupLog.stop();
}

QvResult WizReport::createSummaryFile(const QvString& path)
{
    return _createFile(0, path);
}

QvResult WizReport::createRegularFile(const QvString& path)
{
    return _createFile(1, path);
}

QvResult WizReport::createNetTestFile(const QvString& path)
{
    return _createFile(2, path);
}

// The previous file of that index is closed first, so creating it again replaces it. The stored
// result lets writeFinalReport report this failure later, and a success clears an older failure.
QvResult WizReport::_createFile(uint32 index, const QvString& path)
{
    QvFile& file = _files[index];
    (void)file.close();
    const QvResult opened = openReportFile(file, path);
    if (opened.succeeded()) {
        _openFailures[index] = QvResult(QvError::eNoError);
        return opened;
    }
    _openFailures[index] = QvResult::errorReturned(opened, QV_LOCATION);
    return _openFailures[index];
}

QvResult WizReport::_checkFilesOpen() const
{
    // Files 0, 1 and 2 are checked in that order, and the answer is about the first file that is
    // not open: its stored open failure, else eNotInitialized.
    for (uint32 index = 0; index < _files.size(); ++index) {
        if (_files[index].isOpen().getCode() == QvStatus::eYes) continue;
        if (_openFailures[index].failed()) return _openFailures[index];
        return QvResult::errorReturned(QvResult(QvError::eNotInitialized, u"Report file %u was not opened", index),
                                       QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

QvResult WizReport::openBackupLog(const QvString& path)
{
    const QvResult opened = _backupLog.open(path);
    return opened.failed() ? QvResult::errorReturned(opened, QV_LOCATION) : opened;
}

QvResult WizReport::setFileNames(const QvString& summaryText, const QvString& regularText,
                                 const QvString& netTestText)
{
    _fileNames = {summaryText, regularText, netTestText};
    _mainChannel->write(summaryText);
    _mainChannel->write(regularText, 1, false);
    _mainChannel->write(netTestText, 2, false);
    return QvResult(QvError::eNoError);
}

QvResult WizReport::writeFinalReport()
{
    _mainChannel->write(QvString(u"[OS VERSION INFO]\n\nOS version:\t") + QvPlatform::getOsVersionString().getText() +
                        u"\n");
    _mainChannel->write(u"[SUMMARY]\n");
    _summary->writeLines();
    _mainChannel->write(u"\n[CONNECTION DETAILS]\n");
    // This check runs before the loop closes the files, because after the loop no file is open.
    const QvResult filesOpen = _checkFilesOpen();

    // The channels are copied under _lock and dumped outside it, so createChannel is not held up
    // while files are written.
    std::vector<std::shared_ptr<WizReportChannel>> channels;
    {
        const std::lock_guard<std::mutex> guard(_lock);
        channels.reserve(_channels.size());
        for (const auto& [key, channel] : _channels) channels.push_back(channel);
    }
    for (uint32 index = 0; index < _files.size(); ++index) {
        _mainChannel->dump(index, _files[index]);
        for (const std::shared_ptr<WizReportChannel>& channel : channels) channel->dump(index, _files[index]);
        (void)_files[index].close();
    }
    // The failures are cleared so that the next run's check does not report this run's open
    // failures.
    _openFailures.fill(QvResult(QvError::eNoError));
    _backupLog.stop();
    _forgetRun();
    return filesOpen.failed() ? QvResult::errorReturned(filesOpen, QV_LOCATION) : filesOpen;
}

void WizReport::reset()
{
    _forgetRun();
    (void)_backupLog.truncate();
}

void WizReport::_forgetRun()
{
    {
        const std::lock_guard<std::mutex> guard(_lock);
        for (const auto& [key, channel] : _channels) channel->detach();
        _channels.clear();
    }
    _mainChannel->clearLines();
    _summary->clear();
}

QvResult WizReport::getSummary(std::shared_ptr<WizReportSummary>& summary)
{
    summary = _summary;
    return QvResult(QvError::eNoError);
}

QvResult WizReport::createChannel(uint32 level, std::shared_ptr<WizReportChannel>& channel)
{
    const std::lock_guard<std::mutex> guard(_lock);
    // Example: level 2 with counter 5 gives key 0x20005. The multimap keeps channels with an equal
    // key in the order they were inserted.
    const uint32 key = (level << 16) | _counter;
    ++_counter;
    channel = std::make_shared<WizReportChannel>(key, this, _clock);
    _channels.emplace(key, channel);
    return QvResult(QvError::eNoError);
}

QvResult WizReport::writeBackupLine(const QvString& text)
{
    return _backupLog.writeBackupLine(text);
}
