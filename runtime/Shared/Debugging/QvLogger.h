#pragma once
// The logger behind QvDebug's log call: it filters repeated records per thread,
// stamps each record with the time, keeps the first records in the early-record
// cache and hands every record to the one installed log forwarder.
//
// The process has one (QvDebug::getLogger), made on first use and kept for the
// life of the process, so that threads still logging at exit never meet a
// destroyed logger. Tests may build their own.
//
// Any thread may log at any time, and a record takes no lock. Each thread keeps a
// counted reference to the forwarder it last used and takes a fresh one only after
// an install, uninstall or exchange, so uninstalling during a log call is safe;
// the forwarder is called without any lock of the logger held. Process names stay
// alive as long as the logger, so a record can use one without counting.

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "runtime/Shared/Debugging/IQvLogRecordEmitter.h"
#include "runtime/Shared/Debugging/QvLogCache.h"
#include "runtime/Shared/Debugging/QvLogRepeatFilter.h"
#include "runtime/Shared/Strings/QvCompactString.h"

class QvLogFormatter;
class QvLogRecordSink;

class QvLogger final : public IQvLogRecordEmitter
{
public:
    // The process name is the executable's file name without folder and extension.
    QvLogger();
    // With the formatter that stamps the records (null: a standard one).
    explicit QvLogger(std::shared_ptr<QvLogFormatter> formatter);
    ~QvLogger() override;
    QvLogger(const QvLogger&) = delete;
    QvLogger& operator=(const QvLogger&) = delete;

    // A formatted message of the calling thread (zero-terminated, with its length):
    // to emitRecord unless the repeat filter counts it as a repeat. Function and
    // component may be null.
    void logRecord(int32 level, const QvChar* function, const QvChar* component, std::u16string_view message);

    // Stamps the record, adds it to the cache and hands it to the forwarder.
    void emitRecord(int32 level, const QvChar* process, const QvChar* thread, const QvChar* function,
                    const QvChar* component, const QvChar* message) override;

    // eBadParameter for an empty sink; eExists when a forwarder is installed (it
    // stays); else installs it and answers eNoError. Replay mode 1 hands it the
    // cached records and caching goes on; 2 hands them over, then empties the cache
    // and stops caching; any other mode replays nothing.
    int32 installForwarder(std::shared_ptr<QvLogRecordSink> sink, int32 replayMode);
    // Removes the forwarder; eNoError.
    int32 uninstallForwarder();
    // Installs the sink (empty: none) in place of the current forwarder without
    // replay and answers the one it replaced. For test captures, which nest.
    std::shared_ptr<QvLogRecordSink> exchangeForwarder(std::shared_ptr<QvLogRecordSink> sink);

    std::shared_ptr<QvLogFormatter> getFormatter() const;

    QvCompactString getProcessName() const;
    // A null text gives an empty name.
    void setProcessName(const QvChar* name);

    QvLogCache& cache() { return _cache; }
    QvLogRepeatFilter& repeatFilter() { return _repeatFilter; }

private:
    struct ThreadForwarder;

    // The calling thread's view, as it stands.
    static ThreadForwarder& _threadView();
    // The forwarder as the calling thread last saw it, refreshed after a change.
    ThreadForwarder& _threadForwarder();
    // Takes the forwarder as it stands into the view, after a change.
    void _refreshThreadForwarder(ThreadForwarder& view, uint64 version);
    // Lets the calling thread's view go after its own install, uninstall or
    // exchange, so that a sink it dropped does not live on in it.
    void _forgetThreadForwarder();
    // Publishes a forwarder change to every thread's view.
    void _forwarderChanged();

    // Tells this logger's thread views from those of a logger that lived before.
    const uint64 _id;
    std::atomic<const QvCompactString*> _processName;
    // Every process name this logger had, kept until it goes.
    std::vector<std::unique_ptr<const QvCompactString>> _processNames;
    std::mutex _processNameMutex;
    std::atomic<std::shared_ptr<QvLogRecordSink>> _forwarder;
    // Counts forwarder changes; a thread view of another count is stale.
    std::atomic<uint64> _forwarderVersion{1};
    QvLogCache _cache;
    QvLogRepeatFilter _repeatFilter;
    const std::shared_ptr<QvLogFormatter> _formatter;
    // Serialises installing, so that two installers cannot both succeed.
    std::mutex _installMutex;
};
