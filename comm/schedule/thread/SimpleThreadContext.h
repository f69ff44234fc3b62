#pragma once
// The plain thread context: a name and a priority number. begin marks the
// thread begun and running, end clears running; it carries no scheduler
// records. SchedulerBinding adds them for the threads of the application
// services.

#include <atomic>
#include <functional>
#include <memory>

#include "comm/thread/IThreadContext.h"

namespace comm::schedule::thread {

class SimpleThreadContext : public comm::thread::IThreadContext
{
public:
    SimpleThreadContext(const QvString& name, int32 priority) : _name(name), _priority(priority) {}
    SimpleThreadContext(const SimpleThreadContext&) = delete;
    SimpleThreadContext& operator=(const SimpleThreadContext&) = delete;

    const QvString& name() const override { return _name; }
    int32 priority() const override { return _priority; }
    bool running() const override { return _running.load(); }
    bool begun() const override { return _begun.load(); }
    // 2000.
    int32 begin() override;
    // 2000.
    int32 end() override;
    std::shared_ptr<SchedulerConfig> config() const override { return nullptr; }
    std::shared_ptr<SchedulerStats> stats() const override { return nullptr; }

private:
    const QvString _name;
    const int32 _priority;
    // Read from other threads (a logical thread's isFinished).
    std::atomic<bool> _running{false};
    std::atomic<bool> _begun{false};
};

// The context of an application-services thread: also hands its scheduler's
// configuration and statistics records to whoever drives the thread. An end
// action runs on the thread once its scheduler no longer runs, before the
// thread counts as finished.
class SchedulerBinding final : public SimpleThreadContext
{
public:
    SchedulerBinding(const QvString& name, int32 priority, std::shared_ptr<SchedulerConfig> config,
                     std::shared_ptr<SchedulerStats> stats, std::function<void()> endAction = nullptr)
        : SimpleThreadContext(name, priority),
          _config(std::move(config)),
          _stats(std::move(stats)),
          _endAction(std::move(endAction))
    {
    }

    std::shared_ptr<SchedulerConfig> config() const override { return _config; }
    std::shared_ptr<SchedulerStats> stats() const override { return _stats; }
    // The end action, then 2000.
    int32 end() override;

private:
    const std::shared_ptr<SchedulerConfig> _config;
    const std::shared_ptr<SchedulerStats> _stats;
    std::function<void()> _endAction;
};

} // namespace comm::schedule::thread
