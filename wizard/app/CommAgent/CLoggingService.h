#pragma once
// The service that puts the process's log lines into the main log file. log
// formats each record and hands the line to the thread "LogFileWriter", which
// appends it through CLogFileWriter and keeps the file below a maximum size by
// cutting it back to its first part (followed by a marker); each record also
// goes, on the thread "_tRemoteLogging", to the remote logging service when
// there is one. Lines logged on "LogFileWriter" itself are not written (the
// writer would otherwise feed itself) but still reach the remote service.
//
// Made with a name, the service writes the prepared rotating name and its name
// is fixed; made without one, it writes "commagent<process id>.log" in the
// private temporary folder until setLogFileName moves that file.

#include <memory>

#include "runtime/Shared/Strings/QvString.h"
#include "wizard/app/CommAgent/ILoggingService.h"

class IRemoteLoggingService;
class QvLogFormatter;
class QvWorkerThread;

class CLoggingService final : public ILoggingService
{
public:
    static constexpr uint32 kDefaultMaxSizeKB = 10000;
    static constexpr uint32 kDefaultTruncateSizeKB = 1000;
    static constexpr uint32 kSmallestMaxSizeKB = 2000;
    static constexpr uint32 kSmallestTruncateSizeKB = 1000;

    // Prepares the name (LogFileName.h) with the rotate flag, creates the file
    // with the runtime's "Log file started at" header line and starts the
    // threads. A file that cannot be opened leaves a running service whose
    // writes fail silently.
    CLoggingService(std::shared_ptr<IRemoteLoggingService> remote, const QvString& logFileName, bool rotate);
    // Flushes (5000 ms), stops and joins (1000 ms, then terminates) each thread;
    // a thread that does not end is logged at level 2 and left to itself.
    ~CLoggingService() override;

    // Formats the record (nothing happens when it makes no line, such as a
    // level-0 record while debug lines are off) and queues the line and the
    // record. eNoError.
    QvResult log(int32 level, const QvChar* time, const QvChar* process, const QvChar* thread,
                 const QvChar* function, const QvChar* component, const QvChar* message, int32 index) override;
    // Prepares the name with rotation and has the writer thread move the file
    // there, unless the name is fixed (then it logs "Can not change log file name
    // to %s - it is already set to %s" at level 0). eNoError; eBadFormat (2017)
    // when the name cannot be prepared.
    QvResult setLogFileName(const QvString& name) override;
    // Flushes the remote thread (10000 ms) and shuts the remote service down with
    // the argument, flushes the writer thread (10000 ms), stops and joins it (5000
    // ms) and closes the file. Later lines reach the remote service only. eNoError.
    QvResult shutdown(int32 argument) override;
    // Below the smallest size the smallest is stored and eLessThan (1002) answered.
    QvResult setMaxFileSizeKB(uint32 sizeKB) override;
    QvResult setTruncateSizeKB(uint32 sizeKB) override;

    // Waits up to ms for the records handed over before the call to be passed
    // on and written: eNoError, or the first flush failure (eTimeout, eNotRunning).
    QvResult flush(uint32 ms);

private:
    struct FileSide;
    struct RemoteSide;

    bool _isWriterThreadText(const QvChar* thread) const;

    const std::shared_ptr<FileSide> _file;
    std::shared_ptr<RemoteSide> _remote;
    std::unique_ptr<QvWorkerThread> _fileThread;
    std::unique_ptr<QvWorkerThread> _remoteThread;
    std::shared_ptr<QvLogFormatter> _formatter;
    const QvString _fileThreadName;
};
