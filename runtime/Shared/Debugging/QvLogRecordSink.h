#pragma once
// A receiver of whole log records: the log forwarder that the application installs
// (QvDebug::installLogForwarder), the early-record cache, test captures.
//
// The texts are valid only during the call; a null text stands for an empty one.
// A sink may be called from any thread, also while the early-record cache replays
// into it under the cache's lock; it may log itself.

#include "runtime/Shared/Code/QvTypes.h"

class QvLogRecordSink
{
public:
    virtual ~QvLogRecordSink() = default;

    virtual void log(int32 level, const QvChar* time, const QvChar* process, const QvChar* thread,
                     const QvChar* function, const QvChar* component, const QvChar* message) = 0;

protected:
    QvLogRecordSink() = default;
    QvLogRecordSink(const QvLogRecordSink&) = default;
    QvLogRecordSink& operator=(const QvLogRecordSink&) = default;
};
