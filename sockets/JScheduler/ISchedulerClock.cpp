/*
 * Provides the shared system clock: real epoch time, thread sleeps, and a sleep cut short once a
 * wake handle becomes readable through select. The base sleepUnlessWoken ignores the handle and
 * sleeps the full time.
 */
#include "sockets/JScheduler/ISchedulerClock.h"

#include "platform/net/SocketSelect.h"
#include "platform/net/SocketSet.h"
#include "runtime/Shared/Threads/QvThread.h"
#include "runtime/Shared/Time/QvTime.h"

namespace sockets::jscheduler {

namespace {

class SystemSchedulerClock final : public ISchedulerClock
{
public:
    uint64 getEpochMilliseconds() override { return QvTime::getEpochMilliseconds(); }
    void sleep(uint32 ms) override { QvThread::sleep(ms); }
    void sleepUnlessWoken(uint32 ms, platform::net::Socket wakeHandle) override
    {
        if (wakeHandle == platform::net::kInvalidSocket) {
            sleep(ms);
            return;
        }
        platform::net::SocketSet readable;
        readable.add(wakeHandle);
        // Splits ms into seconds and microseconds for select; for example 2500 ms gives 2 s and
        // 500000 us.
        const platform::net::TimeValue timeout{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
        // When select fails, a full sleep keeps the turn waiting; a wake-up or a time-out simply
        // returns.
        if (platform::net::selectSockets(&readable, nullptr, nullptr, &timeout) < 0) sleep(ms);
    }
    std::shared_ptr<QvTickClock> getTickClock() override { return QvTickClock::system(); }
};

} // namespace

void ISchedulerClock::sleepUnlessWoken(uint32 ms, platform::net::Socket)
{
    sleep(ms);
}

std::shared_ptr<ISchedulerClock> ISchedulerClock::system()
{
    // A function-local static, created on the first call and returned to every caller after that.
    static const std::shared_ptr<ISchedulerClock> clock = std::make_shared<SystemSchedulerClock>();
    return clock;
}

} // namespace sockets::jscheduler
