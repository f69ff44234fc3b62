#pragma once
// The session scheduler: the session's timed tasks in a timed-task schedule,
// and one quantum task (made by the session's quantum factory) posted to the
// thread's task scheduler for the earliest time something is due, at most
// 30 seconds ahead. A request earlier than the posted time by more than
// 5 ms brings the post forward (the old one is cancelled); while the posted
// quantum runs, a request only updates the next-run time, and the quantum
// posts the next one when it ends. A failed post leaves the next-run time at
// 0, so the next request posts again. Stop makes it unusable (2021) for good.
// Times are microseconds of the platform clock. Used on the session's thread.

#include <memory>

#include "comm/logging/SessionTag.h"
#include "comm/schedule/task/TimedTaskSchedule.h"
#include "comm/session/schedule/ISessionScheduler.h"
#include "comm/session/schedule/SessionQuantum.h"

namespace comm::session::schedule {

// Where quantum tasks go: the calling thread's scheduling service unless a
// test gives its own.
class IQuantumPoster
{
public:
    virtual ~IQuantumPoster() = default;
    virtual int32 post(const std::shared_ptr<comm::schedule::task::ITimedTask>& task) = 0;
};

class SessionScheduler final : public ISessionScheduler
{
public:
    static constexpr int64 kHorizon = 30 * 1000 * 1000;
    static constexpr int64 kTolerance = 5 * 1000;
    static constexpr int64 kQuantumBudget = 10 * 1000;

    // Started from construction. Without a poster, tasks go to the calling
    // thread's scheduling service.
    SessionScheduler(int64 sessionId, std::shared_ptr<ISessionTaskFactory> quantumFactory,
                     std::shared_ptr<IQuantumPoster> poster = nullptr);
    ~SessionScheduler() override;
    SessionScheduler(const SessionScheduler&) = delete;
    SessionScheduler& operator=(const SessionScheduler&) = delete;

    // Listens to its own net, starts the schedule and posts the first quantum
    // (a failure is logged "start: failed to schedule initial task").
    int32 start() override;
    // Drops the factory, stops the schedule, cancels the posted task: 2000.
    int32 stop() override;
    bool isStarted() const override { return _started; }
    int32 schedule(const std::shared_ptr<comm::schedule::task::ITimedTask>& task) override;
    int32 wake() override;
    int32 reset() override;
    int32 runQuantum() override;
    void addListener(std::weak_ptr<comm::notify::IPayloadNotifiable<long long>> listener) override;
    void notify(long long value) override;

    // 0 when nothing is posted.
    int64 nextDue() const { return _nextDue; }
    const std::shared_ptr<comm::schedule::task::ITimedTask>& postedTask() const { return _posted; }

private:
    class WakeListener;

    int32 _requestRun(int64 now, int64 due);
    int32 _postSchedule(int64 time);
    int32 _post(const std::shared_ptr<comm::schedule::task::ITimedTask>& task);

    int64 _sessionId;
    comm::schedule::task::TimedTaskSchedule _schedule;
    comm::notify::NotifyNet<long long> _net;
    std::shared_ptr<comm::notify::IPayloadNotifiable<long long>> _notifiable;
    std::shared_ptr<WakeListener> _listener;
    std::shared_ptr<ISessionTaskFactory> _quantumFactory;
    std::shared_ptr<IQuantumPoster> _poster;
    std::shared_ptr<comm::schedule::task::ITimedTask> _posted;
    int64 _nextDue = 0;
    bool _started = true;
    logging::SessionTag _tag;
};

} // namespace comm::session::schedule
