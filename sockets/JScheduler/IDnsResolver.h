#pragma once
// Asynchronous name resolution for code that runs on a scheduler thread: numeric
// texts are answered at once, names are looked up away from the loop and answered
// on the loop's thread through the listener.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jscheduler {

class IDnsQueryListener;
class IScheduler;

class IDnsResolver
{
public:
    virtual ~IDnsResolver() = default;
    // The receiver of every later answer; an expired listener gets nothing.
    virtual void setListener(std::weak_ptr<IDnsQueryListener> listener) = 0;
    // Call on the scheduler's thread. A numeric text is answered before this
    // returns; a name starts a lookup whose answer comes through the listener on
    // that thread, and the start's result is returned. A lookup still pending is
    // withdrawn first: only the newest request is answered.
    virtual QvResult resolve(const QvString& host, IScheduler& scheduler) = 0;
    // Withdraws a pending lookup: its answer is never delivered.
    virtual void cancel() = 0;
};

} // namespace sockets::jscheduler
