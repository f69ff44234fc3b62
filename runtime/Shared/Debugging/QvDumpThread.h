#pragma once
// One dump: the thread that writes the dump of an exception and logs it under the
// crashing thread's log name. It keeps its own copy of the exception, so the
// crashing thread may go on (or the waiter give up) while it runs.

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/crash/ExceptionRecord.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvCompactString.h"

class QvDumpThread : public std::enable_shared_from_this<QvDumpThread>
{
public:
    // pointers may be null: a dump of the module list only.
    QvDumpThread(const platform::crash::ExceptionPointers* pointers, const QvCompactString& threadLogName);
    QvDumpThread(const QvDumpThread&) = delete;
    QvDumpThread& operator=(const QvDumpThread&) = delete;

    // Starts the thread; false when it cannot be started.
    bool start();
    // Waits up to waitMs for the thread to finish; true when it did.
    bool waitForEnd(uint32 waitMs);
    // Nonzero when the dump was written and logged.
    int32 getResult() const;

private:
    void _run();
    int32 _writeAndLogDump();

    platform::crash::ExceptionRecord _record;
    platform::crash::ThreadContext _context;
    platform::crash::ExceptionPointers _pointers;
    bool _hasException;
    QvCompactString _threadLogName;

    mutable std::mutex _mutex;
    std::condition_variable _ended;
    bool _finished = false;
    int32 _result = 0;
};
