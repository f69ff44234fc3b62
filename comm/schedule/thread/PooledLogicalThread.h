#pragma once
// A logical thread that borrows a running thread of a logical thread pool from
// start to stop: its services are those of the borrowed thread. It calls the
// pool while holding its own lock; the pool never calls back.

#include <memory>

#include "comm/schedule/thread/ILogicalThread.h"
#include "comm/thread/QvConditionalLock.h"
#include "comm/thread/StartableState.h"

namespace comm::schedule::thread {

class PooledLogicalThread final : public ILogicalThread
{
public:
    PooledLogicalThread(const QvString& name, std::weak_ptr<ILogicalThreadLender> pool);
    PooledLogicalThread(const PooledLogicalThread&) = delete;
    PooledLogicalThread& operator=(const PooledLogicalThread&) = delete;

    // 2019 when started before; 2021 when the pool is gone; the pool's acquire.
    int32 start() override;
    // Gives the borrowed thread back; 2000.
    int32 stop() override;
    // 2019 when never started; waits up to timeoutMs for the stop (2024).
    int32 join(int32 timeoutMs) override;
    bool isRunning() override;
    bool isFinished() override;

    const QvString& name() const override { return _name; }
    std::shared_ptr<comm::thread::service::IThreadServices> services() override;
    std::shared_ptr<comm::thread::IThreadContext> boundContext() override { return nullptr; }
    // 2006: a borrowed thread cannot be bound.
    int32 bind(std::shared_ptr<comm::thread::IThreadContext>) override { return 2006; }
    void notify() override;

private:
    std::shared_ptr<ILogicalThread> _borrowed();

    const QvString _name;
    comm::thread::StartableState _state;
    std::shared_ptr<comm::thread::QvConditionalLock> _lock;
    std::weak_ptr<ILogicalThreadLender> _pool;
    std::shared_ptr<ILogicalThread> _acquired;
};

} // namespace comm::schedule::thread
