#pragma once
// The context of a bound logical thread: wraps another context and, on the new
// thread, installs the logical thread's services and their time provider before
// the wrapped begin; end takes them out again unless other code replaced them.

#include <memory>

#include "comm/thread/IThreadContext.h"
#include "comm/thread/service/IThreadServices.h"

namespace comm::schedule::thread {

class LogicalSchedulerBinding final : public comm::thread::IThreadContext
{
public:
    LogicalSchedulerBinding(std::shared_ptr<comm::thread::IThreadContext> wrapped,
                            std::shared_ptr<comm::thread::service::IThreadServices> services)
        : _wrapped(std::move(wrapped)), _services(std::move(services))
    {
    }

    const QvString& name() const override { return _wrapped ? _wrapped->name() : _noName; }
    int32 priority() const override { return _wrapped ? _wrapped->priority() : 3; }
    bool running() const override { return _wrapped && _wrapped->running(); }
    bool begun() const override { return _wrapped && _wrapped->begun(); }
    // 2021 without services.
    int32 begin() override;
    int32 end() override;
    std::shared_ptr<SchedulerConfig> config() const override { return _wrapped ? _wrapped->config() : nullptr; }
    std::shared_ptr<SchedulerStats> stats() const override { return _wrapped ? _wrapped->stats() : nullptr; }

private:
    std::shared_ptr<comm::thread::IThreadContext> _wrapped;
    std::shared_ptr<comm::thread::service::IThreadServices> _services;
    QvString _noName;
};

} // namespace comm::schedule::thread
