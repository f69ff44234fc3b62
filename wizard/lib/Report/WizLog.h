#pragma once
// The live backup log of the technical report ("KVLbackup.txt"): report
// channels queue their lines, and the "WizLogging" thread appends them to the
// file as they come, so that the lines of a run survive a crash or a hang.
// Writers never wait for the disk: they append to the queue and wake the
// thread.
//
// The log opens with "{**} Log started\t<local date>" and, when stopped, ends
// with "{**} Log finished\t<local date>". Every member may be called from any
// thread; the object must outlive every writer (the report detaches its
// channels first).

#include <memory>
#include <mutex>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/File/QvFile.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Threads/QvEvent.h"

class WizLog
{
public:
    WizLog();
    // Stops the log.
    ~WizLog();
    WizLog(const WizLog&) = delete;
    WizLog& operator=(const WizLog&) = delete;

    // Closes the file when one is open, opens the path as a report file, writes
    // the start line and starts the writing thread unless it runs. A failure to
    // open is answered with the location appended, and nothing else happens.
    QvResult open(const QvString& path);
    // Queues a copy of the line ("\n" follows it in the file); eNoError.
    QvResult writeBackupLine(const QvString& text);
    // Ends the writing thread, writes what is queued and the closing line, and
    // closes the file. Nothing happens when neither runs.
    void stop();
    // Empties the file and drops the lines still queued: the next line starts at
    // the first byte. eNoError when no file is open.
    QvResult truncate();

private:
    class WriterThread;

    // Writes the queued lines as one text; the caller holds _fileLock.
    void _flush();
    QvResult _writeDateLine(const QvChar* heading);

    // Lock order: _controlLock, _fileLock, _queueLock.
    std::mutex _controlLock;                // open and stop, and _writer
    std::unique_ptr<WriterThread> _writer;  // guarded by _controlLock
    std::mutex _fileLock;
    QvFile _file;                           // guarded by _fileLock
    std::mutex _queueLock;
    std::vector<QvString> _queue;           // guarded by _queueLock
    QvEvent _wakeUp;
};
