#pragma once
// A platform thread with services of its own whose scheduler runs on a thread
// lent by the scheduling provider; also the lending side of a logical thread
// pool and the factory that makes the pool's threads.

#include <memory>

#include "comm/notify/INotifiable.h"
#include "comm/thread/IThread.h"
#include "comm/thread/IThreadContext.h"
#include "comm/thread/service/IThreadServices.h"
#include "runtime/Shared/Strings/QvString.h"

namespace comm::schedule::thread {

class ILogicalThread : public comm::thread::IThread, public notify::INotifiable
{
public:
    virtual const QvString& name() const = 0;
    // Empty when the thread has none (any more).
    virtual std::shared_ptr<comm::thread::service::IThreadServices> services() = 0;
    // Empty for a pooled thread.
    virtual std::shared_ptr<comm::thread::IThreadContext> boundContext() = 0;
    // Gives the thread an OS thread of its own with that context when it starts.
    virtual int32 bind(std::shared_ptr<comm::thread::IThreadContext> context) = 0;
};

class ILogicalThreadLender
{
public:
    virtual ~ILogicalThreadLender() = default;
    // A running thread of the pool, counted as lent.
    virtual int32 acquire(std::shared_ptr<ILogicalThread>& out) = 0;
    // Gives back a lent thread; always 2000.
    virtual int32 release(const std::shared_ptr<ILogicalThread>& thread) = 0;
};

class ILogicalThreadFactory
{
public:
    virtual ~ILogicalThreadFactory() = default;
    // A new, unstarted logical thread with services of its own.
    virtual int32 createThread(const QvString& name, std::shared_ptr<ILogicalThread>& out) = 0;
};

} // namespace comm::schedule::thread
