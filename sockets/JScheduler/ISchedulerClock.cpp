#include "sockets/JScheduler/ISchedulerClock.h"

#include "runtime/Shared/Threads/QvThread.h"
#include "runtime/Shared/Time/QvTime.h"

namespace sockets::jscheduler {

namespace {

class SystemSchedulerClock final : public ISchedulerClock
{
public:
    uint64 getEpochMilliseconds() override { return QvTime::getEpochMilliseconds(); }
    void sleep(uint32 ms) override { QvThread::sleep(ms); }
    std::shared_ptr<QvTickClock> getTickClock() override { return QvTickClock::system(); }
};

} // namespace

std::shared_ptr<ISchedulerClock> ISchedulerClock::system()
{
    static const std::shared_ptr<ISchedulerClock> clock = std::make_shared<SystemSchedulerClock>();
    return clock;
}

} // namespace sockets::jscheduler
