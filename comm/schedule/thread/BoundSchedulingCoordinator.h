#pragma once
// Runs the schedulable's due iteration on the calling thread; its bound thread
// (the one that calls run) is started and stopped with it. The immediate variant
// runs the schedulable on every call.

#include <memory>

#include "comm/schedule/thread/SchedulingCoordinator.h"

namespace comm::schedule::thread {

class BoundSchedulingCoordinator : public SchedulingCoordinator
{
public:
    BoundSchedulingCoordinator(std::shared_ptr<IScheduler> schedulable,
                               std::shared_ptr<comm::thread::IJoinable> boundThread = nullptr);

    // The thread that drives this coordinator; set before start.
    void setBoundThread(std::shared_ptr<comm::thread::IJoinable> boundThread);
    int32 run(int64 now) override;

protected:
    BoundSchedulingCoordinator(const QvChar* tag, std::shared_ptr<IScheduler> schedulable,
                               std::shared_ptr<comm::thread::IJoinable> boundThread);
    // Runs the schedulable outside the lock and logs its failure.
    int32 runSchedulable(const std::shared_ptr<IScheduler>& schedulable, int64 now);

    int32 prepare() override;
    int32 release() override;
    int32 joinThread(int32 timeoutMs) override;

    std::shared_ptr<comm::thread::IJoinable> _boundThread;
};

class ImmediateSchedulingCoordinator final : public BoundSchedulingCoordinator
{
public:
    ImmediateSchedulingCoordinator(std::shared_ptr<IScheduler> schedulable,
                                   std::shared_ptr<comm::thread::IJoinable> boundThread = nullptr);

    int32 run(int64 now) override;
    int64 nextRunLocked(int64 now) override { return now; }
};

} // namespace comm::schedule::thread
