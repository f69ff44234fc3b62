#pragma once
// A second one-shot time-out mix-in, independent of JTimeoutHelper, so that one
// class can own two time-outs: the same start, cancel and firing (handleMinTimeout
// on the scheduler thread), plus a restart on the remembered scheduler.
// Destruction cancels a pending time-out.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Time/QvDeadline.h"
#include "sockets/JScheduler/IMinTimeoutListener.h"
#include "sockets/JScheduler/JMinTimeoutTask.h"

namespace sockets::jscheduler {

class IScheduler;

class JMinTimeoutHelper : public IMinTimeoutListener
{
public:
    JMinTimeoutHelper() = default;
    // The deadline reads the given tick clock (null: the system clock), so that a
    // test clock moves the remaining time together with the scheduler's timers.
    explicit JMinTimeoutHelper(std::shared_ptr<QvTickClock> tickClock) : _deadline(0, std::move(tickClock)) {}
    ~JMinTimeoutHelper() override;
    JMinTimeoutHelper(const JMinTimeoutHelper&) = delete;
    JMinTimeoutHelper& operator=(const JMinTimeoutHelper&) = delete;

    // Remembers scheduler and ms, arms the deadline and schedules a new task after
    // ms. A task still pending is let go without being withdrawn; it no longer
    // reaches this helper.
    void startTimeout(IScheduler& scheduler, uint32 ms);
    void cancelTimeout();
    bool isTimeoutPending() const { return static_cast<bool>(_pendingTask); }
    // cancelTimeout, then startTimeout with ms on the remembered scheduler (nothing
    // but the cancel before a first start).
    void restartTimeout(uint32 ms);
    // The task's run: lets the task go, then handleMinTimeout.
    void onTimeoutTask() override;

    const QvDeadline& getDeadline() const { return _deadline; }
    // The ms of the last start.
    uint32 getTimeoutMs() const { return _timeoutMs; }

private:
    QvDeadline _deadline;
    uint32 _timeoutMs = 0;
    IScheduler* _scheduler = nullptr;
    std::shared_ptr<JMinTimeoutTask> _pendingTask;
};

} // namespace sockets::jscheduler
