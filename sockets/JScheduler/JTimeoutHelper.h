#pragma once
// A one-shot time-out mix-in for code on the scheduler thread: startTimeout arms
// a deadline and schedules a JTimeoutTask; when it fires, handleTimeout (the
// derived class's) is called on the scheduler thread. cancelTimeout withdraws it;
// destruction cancels it, so the scheduler must outlive a pending time-out.
// Callers cancel before they start again.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Time/QvDeadline.h"
#include "sockets/JScheduler/ITimeoutListener.h"
#include "sockets/JScheduler/JTimeoutTask.h"

namespace sockets::jscheduler {

class IScheduler;

class JTimeoutHelper : public ITimeoutListener
{
public:
    JTimeoutHelper() = default;
    // The deadline reads the given tick clock (null: the system clock), so that a
    // test clock moves the remaining time together with the scheduler's timers.
    explicit JTimeoutHelper(std::shared_ptr<QvTickClock> tickClock) : _deadline(0, std::move(tickClock)) {}
    ~JTimeoutHelper() override;
    JTimeoutHelper(const JTimeoutHelper&) = delete;
    JTimeoutHelper& operator=(const JTimeoutHelper&) = delete;

    // Keeps the scheduler, arms the deadline with ms and schedules a new time-out
    // task after ms. A task still pending is let go without being withdrawn; it no
    // longer reaches this helper.
    void startTimeout(IScheduler& scheduler, uint32 ms);
    // Withdraws the pending task, if any; handleTimeout will not be called for it.
    void cancelTimeout();
    // The task's run: lets the task go, then handleTimeout.
    void onTimeoutTask() override;

    // Expired until the first startTimeout.
    const QvDeadline& getDeadline() const { return _deadline; }

protected:
    // The scheduler of the last startTimeout (null before).
    IScheduler* getScheduler() const { return _scheduler; }

private:
    IScheduler* _scheduler = nullptr;
    QvDeadline _deadline;
    std::shared_ptr<JTimeoutTask> _pendingTask;
};

} // namespace sockets::jscheduler
