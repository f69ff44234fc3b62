/*
 * Formats each log record once and hands it to up to two worker threads. "LogFileWriter" owns the
 * log file through FileSide and keeps it under a size limit; "_tRemoteLogging" passes the record
 * to a remote service through RemoteSide. File writes, creation and renaming are posted as tasks,
 * so the size count, name and writer change on one thread in order. Size limits set from other
 * threads go through atomics. The constructor chooses the file name, captures the header line and
 * formatter, starts the threads and queues creation of the file; shutdown and the destructor drain
 * and stop the threads.
 */
#include "wizard/app/CommAgent/CLoggingService.h"

#include <unistd.h>

#include <atomic>

#include "comm/thread/MethodTaskPosting.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Debugging/QvLogEntry.h"
#include "runtime/Shared/Debugging/QvLogFormatter.h"
#include "runtime/Shared/Debugging/QvLogWriter.h"
#include "runtime/Shared/Strings/QvCompactString.h"
#include "runtime/Shared/Strings/QvTextConversion.h"
#include "runtime/Shared/Threads/QvWorkerThread.h"
#include "wizard/app/CommAgent/CLogFileWriter.h"
#include "wizard/app/CommAgent/IRemoteLoggingService.h"
#include "wizard/app/CommAgent/LogFileName.h"
#include "wizard/app/CommAgent/PrivateTempFolder.h"

namespace {

constexpr QvChar kFileThreadName[] = u"LogFileWriter";
constexpr QvChar kRemoteThreadName[] = u"_tRemoteLogging";
constexpr QvChar kTruncationMarker[] = u"\n\n<<<<<<< Log file truncated here >>>>>>\n\n";
// The marker's characters without its terminator; the marker is ASCII, so this is also its UTF-8
// byte count.
constexpr uint64 kTruncationMarkerCharacters = sizeof kTruncationMarker / sizeof(QvChar) - 1;
constexpr uint32 kShutdownFlushMs = 10000;
constexpr uint32 kShutdownJoinMs = 5000;
constexpr uint32 kDestructorFlushMs = 5000;
constexpr uint32 kDestructorJoinMs = 1000;
constexpr uint32 kDestructorTerminateMs = 1000;
// Level-4 records go to the file but are never sent to the remote service.
constexpr int32 kNoLineLevel = 4;

// The runtime's first-chance logging stays off while a record is handled.
class FirstChanceLoggingSuppressed
{
public:
    // The previous setting is saved here and restored by the destructor, so a nested record leaves
    // the outer state as it was.
    FirstChanceLoggingSuppressed() : _previous(QvDebug::suppressFirstChanceLogging(true)) {}
    ~FirstChanceLoggingSuppressed() { QvDebug::suppressFirstChanceLogging(_previous); }
    FirstChanceLoggingSuppressed(const FirstChanceLoggingSuppressed&) = delete;
    FirstChanceLoggingSuppressed& operator=(const FirstChanceLoggingSuppressed&) = delete;

private:
    const bool _previous;
};

QvString fallbackLogFileName()
{
    QvString folder;
    // With no private temp folder the name stays empty, so create's open returns false and no file
    // is written.
    if (getPrivateTempFolder(folder).failed()) return QvString();
    QvString name;
    // Example: process 4242 gives the temp folder text followed by "commagent4242.log"; no
    // separator is added between them.
    name.format(u"%scommagent%u.log", folder.getText(), static_cast<uint32>(::getpid()));
    return name;
}

// Ends a worker as the destructor must; false when it would not end.
bool endWorker(QvWorkerThread& worker)
{
    worker.flush(kDestructorFlushMs, false);
    worker.requestStop();
    return worker.joinElseTerminate2(kDestructorJoinMs, false, kDestructorTerminateMs).succeeded();
}

void endOrAbandonWorker(std::unique_ptr<QvWorkerThread>& worker)
{
    // A worker that joins in time, or was never made, is destroyed with the unique_ptr as usual.
    if (!worker || endWorker(*worker)) return;
    QvDebug::logMessage(2, u"CLoggingService::~CLoggingService()", nullptr, u"Thread %s did not end",
                        worker->getName().getText());
    // Its body still runs: the object must outlive it.
    static_cast<void>(worker.release());
}

// Keeps the line QvDebug::writeLogFileHeader writes.
struct HeaderLine final : QvLogWriter
{
    QvString line;

    void write(const QvChar* text) override { line = text; }
};

} // namespace

// The file and its running size, used only on "LogFileWriter" once the thread runs.
struct CLoggingService::FileSide
{
    CLogFileWriter writer;
    QvString logFileName;
    bool nameFixed = false;
    uint64 fileSize = 0;
    std::atomic<uint32> maxSizeKB{kDefaultMaxSizeKB};
    std::atomic<uint32> truncateSizeKB{kDefaultTruncateSizeKB};

    // The count is the service's own: each line adds its UTF-8 length plus one,
    // whatever the line-end conversion writes.
    void writeLine(QvCompactString line)
    {
        // Example: a formatted line of 40 ASCII characters plus its LF counts 42, which matches
        // the 40 bytes and CR LF the writer puts in the file.
        fileSize += static_cast<uint64>(QvTextConversion::utf8LengthOfUTF16(line.getText(), false)) + 1;
        // The check comes before the write, so the line that crosses the limit is written after
        // the cut-back and marker. Example: maxSizeKB 1024 gives a limit of 1048576 bytes.
        if (fileSize > static_cast<uint64>(maxSizeKB.load()) * 1024) cutBack();
        writer.writeText(line.getText(), false);
    }

    // The first task: the new file with the header line, which was stamped
    // when the service was made. Its synchronous writes stay off the thread
    // that makes the service.
    void create(QvString header)
    {
        if (writer.open(logFileName, false)) {
            writer.write(header.getText());
            // Taking the size from the file counts the mark and the header. If the open fails, the
            // count stays 0 and later writes on the closed writer return false.
            fileSize = static_cast<uint64>(writer.getSize());
        }
    }

    void cutBack()
    {
        // The count is set to the truncate size, not measured; truncate may move the cut back up
        // to 3 bytes, so the count can run a little ahead of the file. Example: truncateSizeKB 512
        // gives 524288.
        fileSize = static_cast<uint64>(truncateSizeKB.load()) * 1024;
        writer.truncate(static_cast<int64>(fileSize));
        // The marker follows the cut, so the file shows where the dropped lines were.
        writer.writeText(kTruncationMarker, false);
        fileSize += 2 * kTruncationMarkerCharacters;
    }

    void setLogFileName(QvString path)
    {
        // Once a name is fixed, by the constructor or by an earlier successful reopen here, later
        // calls only log.
        if (nameFixed) {
            QvDebug::logMessage(0, u"CLoggingService::workerThreadSetLogFileName()", nullptr,
                                u"Can not change log file name to %s - it is already set to %s", path.getText(),
                                logFileName.getText());
            return;
        }
        writer.close();
        if (logFileName.isEmpty() != QvStatus::eYes) {
            // The file written so far is moved to the new path; if the move fails, the old name is
            // kept and reopened.
            if (const QvResult moved = QvFile::move(logFileName, path); moved.succeeded()) {
                logFileName = path;
            } else {
                moved.logWarning(u"%s - move from %s to %s failed", u"CLoggingService::workerThreadSetLogFileName()",
                                 logFileName.getText(), path.getText());
            }
        }
        // Reopening appends to the file; the name counts as fixed only if this open succeeds, so
        // after a failure a later call can try again.
        if (writer.open(logFileName, true)) {
            fileSize = static_cast<uint64>(writer.getSize());
            nameFixed = true;
        }
    }
};

// The remote service, called only on "_tRemoteLogging".
struct CLoggingService::RemoteSide
{
    std::shared_ptr<IRemoteLoggingService> service;

    void forward(QvLogEntry entry, int32 index)
    {
        // entry.process already carries any "_NN" suffix; the index is passed along as well.
        service->log(entry.level, entry.time.getText(), entry.process.getText(), entry.thread.getText(),
                     entry.function.getText(), entry.component.getText(), entry.message.getText(), index);
    }
};

CLoggingService::CLoggingService(std::shared_ptr<IRemoteLoggingService> remote, const QvString& logFileName,
                                 bool rotate)
    : _file(std::make_shared<FileSide>()), _fileThreadName(kFileThreadName)
{
    QvString prepared;
    // A name that prepareLogFileName accepts is fixed at once, so later setLogFileName tasks only
    // log. Otherwise the temp-folder name is used, and it can still be renamed once.
    if (logFileName.isEmpty() != QvStatus::eYes && prepareLogFileName(logFileName, rotate, prepared).succeeded()) {
        _file->logFileName = prepared;
        _file->nameFixed = true;
    } else {
        _file->logFileName = fallbackLogFileName();
    }
    HeaderLine header;
    QvDebug::writeLogFileHeader(header);
    QvDebug::getLogFormatter(_formatter);

    _fileThread = std::make_unique<QvWorkerThread>(kFileThreadName, QvThread::kComMultithreaded);
    _fileThread->start();
    // If the task cannot be posted, the file is created on this thread instead.
    if (comm::thread::postMethodTask(*_fileThread, _file, &FileSide::create, header.line).failed()) {
        _file->create(header.line);
    }
    // Without a remote service neither RemoteSide nor its thread exists, and log skips the remote
    // step.
    if (remote) {
        _remote = std::make_shared<RemoteSide>(RemoteSide{std::move(remote)});
        _remoteThread = std::make_unique<QvWorkerThread>(kRemoteThreadName, QvThread::kComMultithreaded);
        _remoteThread->start();
    }
}

CLoggingService::~CLoggingService()
{
    // The file thread ends first, then the remote one; a thread that does not end within the
    // limits is left running and its object is not freed.
    endOrAbandonWorker(_fileThread);
    endOrAbandonWorker(_remoteThread);
}

QvResult CLoggingService::log(int32 level, const QvChar* time, const QvChar* process, const QvChar* thread,
                              const QvChar* function, const QvChar* component, const QvChar* message, int32 index)
{
    const FirstChanceLoggingSuppressed suppressed;
    // Example: process "agent" with index 3 becomes "agent_03", in both the file line and the
    // remote entry.
    QvCompactString processText(process);
    if (index > 0) {
        QvString suffix;
        suffix.format(u"_%02u", static_cast<uint32>(index));
        processText.append(suffix.getText());
    }
    QvCompactString line;
    // Without a formatter, or when formatting fails, the record is dropped and eNoError is still
    // returned.
    if (!_formatter ||
        _formatter->format(level, time, processText.getText(), thread, function, component, message, line) !=
            QvError::eNoError)
        return QvResult(QvError::eNoError);

    line.append(u"\n");
    // Lines logged from the writer thread itself are skipped, so its own log calls, such as the
    // rename messages, do not queue more file writes behind themselves.
    if (_fileThread && !_isWriterThreadText(thread)) {
        comm::thread::postMethodTask(*_fileThread, _file, &FileSide::writeLine, line);
    }
    if (level != kNoLineLevel && _remoteThread) {
        const QvLogEntry entry(level, time, processText.getText(), thread, function, component, message);
        comm::thread::postMethodTask(*_remoteThread, _remote, &RemoteSide::forward, entry, index);
    }
    return QvResult(QvError::eNoError);
}

QvResult CLoggingService::setLogFileName(const QvString& name)
{
    QvString prepared;
    // Rotation is always asked for here, while the constructor takes it from its caller.
    if (prepareLogFileName(name, true, prepared).failed()) {
        QvDebug::logMessage(0, u"CLoggingService::setLogFileName()", nullptr,
                            u"Could not parse the new log file name (%s)", name.getText());
        return QvResult::errorReturned(QvError::eBadFormat, QV_LOCATION);
    }
    // The rename happens later on the file thread, so eNoError only means the name parsed.
    if (_fileThread) comm::thread::postMethodTask(*_fileThread, _file, &FileSide::setLogFileName, prepared);
    return QvResult(QvError::eNoError);
}

QvResult CLoggingService::shutdown(int32 argument)
{
    // The remote queue is drained before its service is told to shut down. The file thread is then
    // drained, stopped and joined, and the writer is closed from this thread.
    if (_remoteThread) {
        _remoteThread->flush(kShutdownFlushMs, false);
        _remote->service->shutdown(argument);
    }
    if (_fileThread) {
        _fileThread->flush(kShutdownFlushMs, false);
        _fileThread->requestStop();
        _fileThread->join(kShutdownJoinMs, false, false);
    }
    _file->writer.close();
    return QvResult(QvError::eNoError);
}

QvResult CLoggingService::setMaxFileSizeKB(uint32 sizeKB)
{
    // A smaller value is raised to the smallest allowed and reported with eLessThan, not an error.
    if (sizeKB >= kSmallestMaxSizeKB) {
        _file->maxSizeKB = sizeKB;
        return QvResult(QvError::eNoError);
    }
    _file->maxSizeKB = kSmallestMaxSizeKB;
    return QvResult(QvStatus::eLessThan);
}

QvResult CLoggingService::setTruncateSizeKB(uint32 sizeKB)
{
    if (sizeKB >= kSmallestTruncateSizeKB) {
        _file->truncateSizeKB = sizeKB;
        return QvResult(QvError::eNoError);
    }
    _file->truncateSizeKB = kSmallestTruncateSizeKB;
    return QvResult(QvStatus::eLessThan);
}

QvResult CLoggingService::flush(uint32 ms)
{
    if (_remoteThread) {
        // The remote thread is flushed first; a failure there returns without flushing the file
        // thread.
        if (const QvResult flushed = _remoteThread->flush(ms, true); flushed.failed()) return flushed;
    }
    if (_fileThread) return _fileThread->flush(ms, true);
    return QvResult(QvError::eNoError);
}

// While a task runs, the writer thread's log name is "LogFileWriter(<task>)(<id>)".
bool CLoggingService::_isWriterThreadText(const QvChar* thread) const
{
    if (thread == nullptr) return false;
    const QvString text(thread);
    if (text == _fileThreadName) return true;
    // Only "LogFileWriter" itself or names starting with "LogFileWriter(" match; "LogFileWriter2"
    // does not.
    return text.startsWith(_fileThreadName + u"(") == QvStatus::eYes;
}
