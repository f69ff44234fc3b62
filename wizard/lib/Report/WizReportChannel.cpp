/*
 * Holds one writer's lines for each report file. While the channel is attached, each kept line is
 * also copied to the report's backup log under the same lock, so the lists and the log share one
 * order. write builds and stores the line. dump writes and flushes one list without emptying it.
 * clearLines and detach forget the lists between runs.
 */
#include "wizard/lib/Report/WizReportChannel.h"

#include <cstdint>
#include <utility>

#include "runtime/Shared/File/QvFile.h"
#include "wizard/lib/Report/IWizReportChannels.h"

namespace {

// The longest time stamp, as its fixed buffer allowed.
constexpr int32 kTimeStampCapacity = 32;

} // namespace

WizReportChannel::WizReportChannel(uint32 key, IWizReportChannels* backupSink, WizReportClock clock)
    : _key(key), _clock(std::move(clock)), _backupSink(backupSink)
{
}

std::shared_ptr<WizReportChannel> WizReportChannel::createDetached()
{
    // This channel has key 0 and no sink, and its clock still counts from program start.
    return std::make_shared<WizReportChannel>(0, nullptr, processStartClock());
}

QvResult WizReportChannel::write(const QvString& text)
{
    return write(text, 0, false);
}

QvResult WizReportChannel::write(const QvString& text, uint32 index, bool withTimeStamp)
{
    if (index >= kFileCount) return QvResult::errorReturned(QvError::eBadParameter, QV_LOCATION);
    const std::lock_guard<std::mutex> guard(_lock);
    // Once a list reaches kMaxLines, a new line is only counted. The count stops at UINT32_MAX
    // instead of wrapping to 0.
    if (_lines[index].size() >= kMaxLines) {
        if (_droppedLines[index] != UINT32_MAX) ++_droppedLines[index];
        return QvResult(QvError::eNoError);
    }
    QvString line;
    if (withTimeStamp) {
        // Example: 12345 ms from the clock gives "time:   12.345 / ", with the seconds padded to
        // eight characters.
        const double seconds = static_cast<double>(_clock()) / 1000.0;
        line.formatLimited(kTimeStampCapacity, u"time: %8.3f / ", seconds);
    }
    line += text;
    _lines[index].push_back(line);
    if (_backupSink != nullptr) {
        QvString backupLine;
        // Example: key 0x20005 with index 1 gives the prefix "{ 20005  1} ".
        backupLine.format(u"{%6X %2u} ", _key, index);
        backupLine += line;
        _backupSink->writeBackupLine(backupLine);
    }
    return QvResult(QvError::eNoError);
}

void WizReportChannel::dump(uint32 index, QvFile& file)
{
    if (index >= kFileCount) return;
    const std::lock_guard<std::mutex> guard(_lock);
    // No lines, nothing to flush: every dump that wrote flushed what it wrote.
    if (_lines[index].empty() && _droppedLines[index] == 0) return;
    (void)file.writeLines(_lines[index]);
    // The marker follows the kept lines, so the file shows where that list was cut.
    if (_droppedLines[index] != 0) {
        QvString marker;
        marker.format(u"... %u more lines not kept", _droppedLines[index]);
        (void)file.writeString(marker, true);
    }
    (void)file.flush();
}

void WizReportChannel::clearLines()
{
    const std::lock_guard<std::mutex> guard(_lock);
    for (std::vector<QvString>& lines : _lines) lines.clear();
    _droppedLines.fill(0);
}

void WizReportChannel::detach()
{
    const std::lock_guard<std::mutex> guard(_lock);
    _backupSink = nullptr;
    for (std::vector<QvString>& lines : _lines) lines.clear();
    _droppedLines.fill(0);
}
