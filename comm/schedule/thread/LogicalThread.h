#pragma once
// A logical thread: a name and thread services whose task scheduler runs on a
// thread of the scheduling provider, the shared pooled scheduling thread, or,
// once bound to a context, a loop thread of its own. The lock is named after the
// thread and is never held while the scheduler thread is joined.

#include <memory>

#include "comm/logging/SimpleTag.h"
#include "comm/schedule/thread/ILogicalThread.h"
#include "comm/schedule/thread/PooledSchedulerHandle.h"
#include "comm/schedule/thread/PooledSchedulingProvider.h"
#include "comm/thread/Lockable.h"
#include "comm/thread/StartableState.h"

namespace comm::schedule::thread {

class LogicalThread final : public ILogicalThread
{
public:
    // Without a provider, start takes the current one of SchedulingProviderFactory.
    LogicalThread(const QvString& name, std::shared_ptr<comm::thread::service::IThreadServices> services,
                  std::shared_ptr<PooledSchedulingProvider> provider = nullptr);
    ~LogicalThread() override;
    LogicalThread(const LogicalThread&) = delete;
    LogicalThread& operator=(const LogicalThread&) = delete;

    // 2019 when started before; 2021 without services; 2007 when the services
    // lack the scheduling or queues service; the provider's failure. A failed
    // start leaves the thread stopped, with no scheduler thread running.
    int32 start() override;
    // 2000, or the scheduler thread's stop.
    int32 stop() override;
    // 2019 when never started; the scheduler thread's join. The first success
    // after the stop drops the services.
    int32 join(int32 timeoutMs) override;
    bool isRunning() override;
    bool isFinished() override;

    const QvString& name() const override { return _name; }
    std::shared_ptr<comm::thread::service::IThreadServices> services() override;
    std::shared_ptr<comm::thread::IThreadContext> boundContext() override;
    // 2002 empty; 2009 when bound already; 2019 once the scheduler thread exists.
    int32 bind(std::shared_ptr<comm::thread::IThreadContext> context) override;
    void notify() override;

private:
    int32 _stageScheduler(std::shared_ptr<PooledSchedulerHandle>& out);
    int32 _wireServices(const std::shared_ptr<PooledSchedulerHandle>& handle);
    bool _isFinished() const;

    const QvString _name;
    comm::thread::StartableState _state;
    std::shared_ptr<comm::thread::service::IThreadServices> _services;
    std::shared_ptr<PooledSchedulingProvider> _provider;
    std::shared_ptr<comm::thread::IThreadContext> _context;
    std::shared_ptr<PooledSchedulerHandle> _schedulerThread;
    bool _joinLogged = false;
    std::shared_ptr<comm::thread::Lockable<QvMutex>> _lock;
    logging::SimpleTag _tag;
};

} // namespace comm::schedule::thread
