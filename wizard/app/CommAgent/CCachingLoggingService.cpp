/*
 * Writes formatted log records into one file that it creates itself, or keeps them in memory while
 * file output is switched off. init creates the file and takes the runtime's log formatter. log,
 * setFileOutput, shutdown and setLogLevel each need a successful init and each run under _section.
 * Switching output off flushes and closes the file. Switching it on reopens the file at its end
 * and appends the kept lines in their order before any new line reaches the file.
 */
#include "wizard/app/CommAgent/CCachingLoggingService.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Debugging/QvLogFormatter.h"
#include "runtime/Shared/Threads/QvCriticalSectionLock.h"

namespace {

// Used for both the creating open and the reopen, so a symbolic link put at the path is never
// followed.
constexpr uint32 kOpenFlags = QvFile::kFlagTextMode | QvFile::kFlagNoFollow;

} // namespace

CCachingLoggingService::CCachingLoggingService(const QvString& path) : _path(path) {}

CCachingLoggingService::~CCachingLoggingService() = default;

QvResult CCachingLoggingService::init()
{
    QvCriticalSectionLock lock(_section);
    // The file is created once; a second init returns eVerifyFailed and leaves the open file as it
    // is.
    if (_open) return QvResult::errorReturned(QvError::eVerifyFailed, QV_LOCATION);
    std::shared_ptr<QvLogFormatter> formatter;
    // Fetched before the open, so a missing formatter leaves no file behind.
    if (const int32 found = QvDebug::getLogFormatter(formatter); found != QvError::eNoError)
        return QvResult::errorReturned(found, QV_LOCATION);
    // kCreateNew fails when the path already exists; kShareRead lets other readers open the file
    // while it is written.
    if (const QvResult opened = _file.open(_path, QvFile::kAccessWrite, QvFile::kCreateNew, kOpenFlags,
                                           QvFile::kShareRead);
        opened.failed()) {
        return QvResult::errorReturned(opened, QV_LOCATION);
    }
    // Set only after both steps succeed, so a failed init can be called again.
    _formatter = std::move(formatter);
    _open = true;
    return QvResult(QvError::eNoError);
}

QvResult CCachingLoggingService::log(int32 level, const QvChar* time, const QvChar* process, const QvChar* thread,
                                     const QvChar* function, const QvChar* component, const QvChar* message, int32)
{
    QvCriticalSectionLock lock(_section);
    if (!_open) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    QvCompactString line;
    if (const int32 formatted = _formatter->format(level, time, process, thread, function, component, message, line);
        formatted != QvError::eNoError) {
        return QvResult::errorReturned(formatted, QV_LOCATION);
    }
    // Lines are formatted at log time even while output is off, so the kept lines hold the time
    // and text of when they were logged.
    if (_suspended) {
        _keptLines.push_back(line);
        return QvResult(QvError::eNoError);
    }
    return _writeLine(line);
}

QvResult CCachingLoggingService::setFileOutput(bool on)
{
    QvCriticalSectionLock lock(_section);
    if (!_open) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    if (!on) {
        // A second switch-off changes nothing.
        if (_suspended) return QvResult(QvError::eNoError);
        if (const QvResult flushed = _file.flush(); flushed.failed()) return QvResult::errorReturned(flushed, QV_LOCATION);
        if (const QvResult closed = _file.close(); closed.failed()) return QvResult::errorReturned(closed, QV_LOCATION);
        // Suspension is marked only after flush and close succeeded.
        _suspended = true;
        return QvResult(QvError::eNoError);
    }
    if (!_suspended) return QvResult(QvError::eNoError);
    if (const QvResult opened = _openExisting(); opened.failed()) return QvResult::errorReturned(opened, QV_LOCATION);
    std::size_t written = 0;
    for (; written < _keptLines.size(); ++written) {
        if (const QvResult wrote = _writeLine(_keptLines[written]); wrote.failed()) {
            _keptLines.erase(_keptLines.begin(), _keptLines.begin() + static_cast<std::ptrdiff_t>(written));
            _file.close();
            return QvResult::errorReturned(wrote, QV_LOCATION);
        }
    }
    _keptLines.clear();
    // Cleared only after every kept line was written, so no new line can go to the file before an
    // older kept one.
    _suspended = false;
    return QvResult(QvError::eNoError);
}

QvResult CCachingLoggingService::shutdown(int32)
{
    QvCriticalSectionLock lock(_section);
    if (!_open) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    // The file stays open: shutdown only checks that init ran.
    return QvResult(QvError::eNoError);
}

QvResult CCachingLoggingService::setLogLevel(int32)
{
    QvCriticalSectionLock lock(_section);
    if (!_open) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult CCachingLoggingService::_writeLine(const QvCompactString& line)
{
    if (const QvResult wrote = _file.writeString(QvString(line.getText()), true); wrote.failed())
        return QvResult::errorReturned(wrote, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult CCachingLoggingService::_openExisting()
{
    QvResult result = _file.open(_path, QvFile::kAccessWrite, QvFile::kOpenExisting, kOpenFlags, QvFile::kShareRead);
    // Seeking to the end makes the reopened output append after the lines written before the
    // switch-off.
    if (result.succeeded()) result = _file.seek(0, QvFile::kSeekEnd);
    // Any failure leaves the file closed, the same state it was in while suspended.
    if (result.failed()) _file.close();
    return result;
}
