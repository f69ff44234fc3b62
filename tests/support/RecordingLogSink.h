#pragma once
// Log forwarders for tests: a sink that hands each whole record to a callback, and
// a scope that installs a sink in place of the log forwarder and puts the previous
// one back. Captures nest.

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Debugging/QvLogRecordSink.h"

namespace qvtest {

struct CapturedLogRecord
{
    int32 level = 0;
    std::u16string time;
    std::u16string process;
    std::u16string thread;
    std::u16string function;
    std::u16string component;
    std::u16string message;
};

// Calls the receiver for each record, one call at a time, until detached; records
// that arrive after detach() (from threads still logging) are dropped.
class RecordingLogSink final : public QvLogRecordSink
{
public:
    using Receiver = std::function<void(const CapturedLogRecord& record)>;

    explicit RecordingLogSink(Receiver receiver);

    void log(int32 level, const QvChar* time, const QvChar* process, const QvChar* thread, const QvChar* function,
             const QvChar* component, const QvChar* message) override;
    void detach();

private:
    std::recursive_mutex _mutex; // a receiver that logs must not deadlock
    Receiver _receiver;
};

// While it lives, the sink is the log forwarder. The calling thread's repeat
// filter is flushed on entry and exit, so that records of an earlier test never
// count as repeats of this one's.
class ScopedLogForwarder
{
public:
    explicit ScopedLogForwarder(std::shared_ptr<QvLogRecordSink> sink);
    ~ScopedLogForwarder();
    ScopedLogForwarder(const ScopedLogForwarder&) = delete;
    ScopedLogForwarder& operator=(const ScopedLogForwarder&) = delete;

private:
    std::shared_ptr<QvLogRecordSink> _previous;
};

} // namespace qvtest
