/*
 * Implements the test sink and the scoped forwarder swap. log turns every field into an owned
 * string and calls the receiver under the recursive mutex. detach clears the receiver under the
 * same mutex, so a call in progress finishes before detach returns.
 */
#include "tests/support/RecordingLogSink.h"

#include "runtime/Shared/Debugging/QvDebug.h"

namespace qvtest {
namespace {

std::u16string textOf(const QvChar* text)
{
    // A null field becomes an empty string, so receivers never see null.
    return text != nullptr ? std::u16string(text) : std::u16string();
}

} // namespace

RecordingLogSink::RecordingLogSink(Receiver receiver) : _receiver(std::move(receiver)) {}

void RecordingLogSink::log(int32 level, const QvChar* time, const QvChar* process, const QvChar* thread,
                           const QvChar* function, const QvChar* component, const QvChar* message)
{
    // The strings are built before the lock is taken, so the lock covers only the receiver call.
    const CapturedLogRecord record{level,          textOf(time),      textOf(process), textOf(thread),
                                   textOf(function), textOf(component), textOf(message)};
    std::lock_guard lock(_mutex);
    if (_receiver) _receiver(record);
}

void RecordingLogSink::detach()
{
    std::lock_guard lock(_mutex);
    _receiver = nullptr;
}

ScopedLogForwarder::ScopedLogForwarder(std::shared_ptr<QvLogRecordSink> sink)
{
    QvDebug::flushThreadRepeats();
    _previous = QvDebug::exchangeLogForwarder(std::move(sink));
}

ScopedLogForwarder::~ScopedLogForwarder()
{
    // The flush runs while the test's sink is still the forwarder, and only then is the previous
    // forwarder put back.
    QvDebug::flushThreadRepeats();
    QvDebug::exchangeLogForwarder(std::move(_previous));
}

} // namespace qvtest
