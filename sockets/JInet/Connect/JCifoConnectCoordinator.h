#pragma once
// The connect coordinator of a list of gateway addresses. With more than one
// address it first takes a place of the library instance's connect semaphore (two
// places: at most two such runs start directors at once), then starts the first
// address at once and, on a tick every second from the grant, the next address on
// every tick from the fourth on: addresses start at 0, 4, 5, 6... s. A failure never
// starts the next address early. A single address starts at once, without the
// semaphore and without ticks.
//
// Outcomes: the first connected socket wins (the tracker hears connectedAt before the
// listener hears connected); 4005 from any director (a proxy refused the
// credentials) ends the run at once with that director's index; when every address
// has failed, 4002 with index -1, but never before 5000 ms from the start; the end
// of the budget, 2024 with index -1. Every outcome cancels the coordinator, which
// gives the semaphore back.
//
// Indexes are the caller's: the first address of the list has the base index.

#include <list>
#include <memory>
#include <vector>

#include "sockets/JInet/Connect/JConnectCoordinatorBase.h"
#include "sockets/JScheduler/IPeriodListener.h"
#include "sockets/JScheduler/ISemaphoreListener.h"
#include "sockets/JScheduler/JMinTimeoutHelper.h"

namespace sockets::jscheduler {
class JAsyncSemaphoreLock;
class JPeriodicTask;
} // namespace sockets::jscheduler

namespace sockets::jinet {

class IConnectAdvisoryListener;

class JCifoConnectCoordinator final : public JConnectCoordinatorBase,
                                      public jscheduler::JMinTimeoutHelper,
                                      public jscheduler::ISemaphoreListener,
                                      public jscheduler::IPeriodListener
{
public:
    // Give-up is held back until this long after the start.
    static constexpr uint32 kMinimumTimeMs = 5000;
    static constexpr uint32 kTickMs = 1000;
    // The tick from which on every tick starts the next address.
    static constexpr uint32 kFirstStartingTick = 4;

    // The tick clock times the budget (null: the system's).
    explicit JCifoConnectCoordinator(std::shared_ptr<QvTickClock> tickClock = nullptr);
    // Gives back the semaphore and stops the tick.
    ~JCifoConnectCoordinator() override;

    void setAddresses(std::vector<std::shared_ptr<JAddress>> addresses, uint32 baseIndex);
    // Told of the outcome; held weakly, may be empty.
    void setTracker(std::weak_ptr<IConnectAdvisoryListener> tracker) { _tracker = std::move(tracker); }

    void start(jscheduler::IScheduler& scheduler, uint32 budgetMs) override;
    std::shared_ptr<JAddress> getAddress(int32 index) const override;
    // Gives back the semaphore (or withdraws the wait for it), cancels every director,
    // stops the tick, the minimum time and the budget.
    void cancel() override;

    void failed(uint32 index, const QvResult& result) override;

    // --- ISemaphoreListener: the run starts.
    void onGranted() override;
    // --- IPeriodListener: the tick.
    void onPeriod() override;

private:
    void onConnectedAt(int32 index) override;
    void handleTimeout() override;
    void handleMinTimeout() override;
    void startNextDirector();
    void giveUp();
    void stopTicks();

    std::shared_ptr<jscheduler::JAsyncSemaphoreLock> _semaphoreLock;
    std::vector<std::shared_ptr<JAddress>> _addresses;
    uint32 _baseIndex = 0;
    uint32 _startedCount = 0;
    uint32 _activeCount = 0;
    uint32 _tickCount = 0;
    std::weak_ptr<IConnectAdvisoryListener> _tracker;
    bool _started = false;
    bool _minTimeElapsed = false;
    bool _allFailed = false;
    std::list<std::shared_ptr<JConnectDirector>> _directors;
    std::shared_ptr<jscheduler::JPeriodicTask> _periodTask;
};

} // namespace sockets::jinet
