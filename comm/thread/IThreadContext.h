#pragma once
// What the layer above tells a new thread: its name and priority, the work to do
// on the thread around its body (begin, end) and its scheduler's records.

#include <memory>

#include "comm/thread/SchedulerConfig.h"
#include "comm/thread/SchedulerStats.h"
#include "runtime/Shared/Strings/QvString.h"

namespace comm::thread {

class IThreadContext
{
public:
    virtual const QvString& name() const = 0;
    virtual int32 priority() const = 0;
    // Between begin and end.
    virtual bool running() const = 0;
    // begin has run.
    virtual bool begun() const = 0;
    virtual ~IThreadContext() = default;
    // On the new thread, before its work.
    virtual int32 begin() = 0;
    // On the thread, after its work.
    virtual int32 end() = 0;
    virtual std::shared_ptr<schedule::SchedulerConfig> config() const = 0;
    virtual std::shared_ptr<schedule::SchedulerStats> stats() const = 0;
};

} // namespace comm::thread
