/*
 * Writes the backup log. writeBackupLine only queues a line and wakes the writer thread, which
 * writes the whole queue to the file in one write per wake. open (re)opens the file with a start
 * line and starts a writer when none runs. stop joins the writer, writes what is left and ends the
 * file with a finish line. _controlLock orders open and stop, _fileLock guards the file and
 * _queueLock the queue; where both file and queue locks are taken, _fileLock comes first.
 */
#include "wizard/lib/Report/WizLog.h"

#include <string>

#include "runtime/Shared/Threads/QvThread.h"
#include "runtime/Shared/Time/QvTime.h"
#include "wizard/lib/Report/WizReportFile.h"

// The thread that writes the queue whenever it is woken. A QvThread runs once,
// so each opening of a stopped log starts a new one.
class WizLog::WriterThread final : public QvThread
{
public:
    explicit WriterThread(WizLog& log) : QvThread(u"WizLogging", kComMultithreaded), _log(log) {}
    ~WriterThread() override = default;

protected:
    QvResult run() override
    {
        // stop requests the end before it wakes the event, so the woken loop flushes once more and
        // then leaves.
        while (!isStopRequested()) {
            // A failed wait ends the thread with its error; stop still flushes what was queued.
            const QvResult woken = _log._wakeUp.wait(QvSync::kInfinite);
            if (woken.failed()) return QvResult::errorReturned(woken, QV_LOCATION);
            const std::lock_guard<std::mutex> guard(_log._fileLock);
            _log._flush();
        }
        return QvResult(QvError::eNoError);
    }

private:
    WizLog& _log;
};

WizLog::WizLog() : _wakeUp(nullptr, 0) {}

WizLog::~WizLog()
{
    stop();
}

QvResult WizLog::open(const QvString& path)
{
    const std::lock_guard<std::mutex> control(_controlLock);
    {
        const std::lock_guard<std::mutex> guard(_fileLock);
        (void)_file.close();
        const QvResult opened = openReportFile(_file, path);
        if (opened.failed()) return QvResult::errorReturned(opened, QV_LOCATION);
        (void)_writeDateLine(u"{**} Log started\t");
    }
    // A writer still running serves the new file. A stopped one is replaced, because a QvThread
    // runs once.
    if (_writer && _writer->isRunning().getCode() == QvStatus::eYes) return QvResult(QvError::eNoError);
    _writer = std::make_unique<WriterThread>(*this);
    const QvResult started = _writer->start();
    return started.failed() ? QvResult::errorReturned(started, QV_LOCATION) : QvResult(QvError::eNoError);
}

QvResult WizLog::writeBackupLine(const QvString& text)
{
    {
        const std::lock_guard<std::mutex> guard(_queueLock);
        // With no file open the lines stay queued until a flush finds a file open.
        _queue.push_back(text);
    }
    (void)_wakeUp.set();
    return QvResult(QvError::eNoError);
}

void WizLog::stop()
{
    const std::lock_guard<std::mutex> control(_controlLock);
    // The stop request comes before the wake, so the woken loop exits instead of waiting again.
    if (_writer && _writer->isRunning().getCode() == QvStatus::eYes) {
        (void)_writer->requestStop();
        (void)_wakeUp.set();
        (void)_writer->join(QvSync::kInfinite, false, true);
    }
    _writer.reset();
    const std::lock_guard<std::mutex> guard(_fileLock);
    if (_file.isOpen().getCode() != QvStatus::eYes) return;
    // Writes lines queued after the writer's last flush, ahead of the finish line.
    _flush();
    (void)_writeDateLine(u"{**} Log finished\t");
    (void)_file.close();
}

QvResult WizLog::truncate()
{
    const std::lock_guard<std::mutex> guard(_fileLock);
    {
        const std::lock_guard<std::mutex> queue(_queueLock);
        // Queued lines are dropped too, so none from before the truncation lands after it.
        _queue.clear();
    }
    if (_file.isOpen().getCode() != QvStatus::eYes) return QvResult(QvError::eNoError);
    // Ends the file at 0 and leaves the position there, so that no gap of zero
    // bytes comes before the next line.
    const QvResult truncated = _file.setEndOfFile(0);
    return truncated.failed() ? QvResult::errorReturned(truncated, QV_LOCATION) : truncated;
}

void WizLog::_flush()
{
    // Returns before taking the queue, so lines wait while no file is open.
    if (_file.isOpen().getCode() != QvStatus::eYes) return;
    std::vector<QvString> lines;
    {
        const std::lock_guard<std::mutex> guard(_queueLock);
        lines.swap(_queue);
    }
    if (lines.empty()) return;
    std::u16string text;
    // lines.size() covers the '\n' after each line: for "ab" and "c" the reserve is 2+1+3 = 6, and
    // the text is "ab\nc\n", 5 characters.
    std::size_t length = lines.size() + 1;
    for (const QvString& line : lines) length += line.getLength();
    text.reserve(length);
    for (const QvString& line : lines) {
        text.append(line.getText(), line.getLength());
        text += u'\n';
    }
    (void)_file.writeString(QvString(text.c_str()));
}

QvResult WizLog::_writeDateLine(const QvChar* heading)
{
    QvString date;
    (void)QvTime::formatHttpDate(date, true);
    // The date follows the heading's tab on the same line.
    return _file.writeString(QvString(heading) + date.getText(), true);
}
