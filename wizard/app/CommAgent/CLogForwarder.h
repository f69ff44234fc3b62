#pragma once
// The log forwarder: takes every record from the runtime's log call, filters it
// and queues it on its one thread "LogForwarder", which hands it to the logging
// service, so the service gets the records in the order they were accepted and a
// thread that logs only queues. Dropped: level-0 records while the debug switch
// is off, level-5 records while the statistics switch is off, and, once 200 tasks
// wait, every record but a critical one (level 6). The caller of a critical
// record waits up to 1000 ms for it to be handed on.
//
// The switches start off; the command line's "Debug", "Stat" and "StatDb" ("on"
// or "off" in any case) set them at construction, setFlags later. The
// statistics-database switch is kept and not read.

#include <atomic>
#include <memory>

#include "runtime/Shared/Debugging/QvLogRecordSink.h"
#include "runtime/Shared/Threads/QvWorkerThread.h"

class ILoggingService;
struct QvLogEntry;

class CLogForwarder final : public QvLogRecordSink
{
public:
    static constexpr uint32 kMaxWaitingTasks = 200;
    static constexpr uint32 kCriticalWaitMs = 1000;

    // Takes the process index and the switches from the plugin application (when
    // there is one) and starts the worker.
    explicit CLogForwarder(std::shared_ptr<ILoggingService> target);
    // Flushes the worker (15000 ms), stops it and joins it (5000 ms, then
    // terminates after 1000 ms).
    ~CLogForwarder() override;
    CLogForwarder(const CLogForwarder&) = delete;
    CLogForwarder& operator=(const CLogForwarder&) = delete;

    void log(int32 level, const QvChar* time, const QvChar* process, const QvChar* thread, const QvChar* function,
             const QvChar* component, const QvChar* message) override;
    void setFlags(bool debug, bool stat, bool statDb);
    // Waits up to ms until every record accepted so far is handed on.
    QvResult flush(uint32 ms);

    // Hands one record to the target (run on the worker).
    static void forward(ILoggingService& target, const QvLogEntry& entry, int32 processIndex);

private:
    void _readSwitchesFromCommandLine();

    const std::shared_ptr<ILoggingService> _target;
    QvWorkerThread _worker;
    int32 _processIndex = 0;
    std::atomic<bool> _statDb{false};
    std::atomic<bool> _debug{false};
    std::atomic<bool> _stat{false};
};
