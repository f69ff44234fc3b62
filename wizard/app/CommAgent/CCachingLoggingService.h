#pragma once
// The wizard's remote logging service: writes every record it gets, formatted as
// the main log's lines, into the report copy of the log (UTF-8 without byte-order
// mark, CR LF line ends). Its file output can be switched off while the report
// archive is packed: the file is closed and the lines are kept in memory, then
// written in their order when the output is switched on again. All operations
// serialise on one critical section (the remote logging thread and the archive
// thread call it).

#include <memory>
#include <vector>

#include "runtime/Shared/File/QvFile.h"
#include "runtime/Shared/Strings/QvCompactString.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Threads/QvCriticalSection.h"
#include "wizard/app/CommAgent/IRemoteLoggingService.h"

class QvLogFormatter;

class CCachingLoggingService final : public IRemoteLoggingService
{
public:
    explicit CCachingLoggingService(const QvString& path);
    ~CCachingLoggingService() override;
    CCachingLoggingService(const CCachingLoggingService&) = delete;
    CCachingLoggingService& operator=(const CCachingLoggingService&) = delete;

    // Creates the file (it must not exist; a symbolic link is not followed).
    // eNoError; eVerifyFailed (2022) after a successful init; eNotInitialized (2007)
    // without the runtime's logger; the open failure (eExists for an existing
    // file) with context.
    QvResult init();
    // Formats the record and writes the line, or keeps it while the output is
    // off. The index is not used. eNoError; ePreconditionFailed (2021) before
    // init; the formatter's answer (eIncomplete for a record that makes no line)
    // or the write failure with context.
    QvResult log(int32 level, const QvChar* time, const QvChar* process, const QvChar* thread,
                 const QvChar* function, const QvChar* component, const QvChar* message, int32 index) override;
    // off: flushes and closes the file. on: opens it again at its end and writes
    // the kept lines; the lines not written stay kept when a write fails. eNoError;
    // ePreconditionFailed (2021) before init; a failing step with context, the
    // switch then left as it was.
    QvResult setFileOutput(bool on);
    // eNoError after init, else ePreconditionFailed (2021); nothing changes.
    QvResult shutdown(int32 argument) override;
    QvResult setLogLevel(int32 level) override;

private:
    QvResult _writeLine(const QvCompactString& line);
    QvResult _openExisting();

    QvCriticalSection _section;
    const QvString _path;
    QvFile _file;                                // guarded by _section
    std::shared_ptr<QvLogFormatter> _formatter;  // guarded by _section
    std::vector<QvCompactString> _keptLines;     // guarded by _section
    bool _suspended = false;                     // guarded by _section
    bool _open = false;                          // guarded by _section
};
