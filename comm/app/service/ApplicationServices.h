#pragma once
// The thread services of an application thread: a table of nine entries
// (0 configuration, 1 statistics, 3 queues, 4 scheduling, 5 io), the lock that
// every user of the services takes, and an optional time provider of their
// own. Installing a service starts it and removing it stops it; stopping the
// services stops every entry by descending index (io first, configuration
// last) and closes the table for good. Every table operation runs under the
// lock; with a lock that does nothing (EmptyLock) the services belong to one
// thread.

#include <array>
#include <memory>

#include "comm/app/service/ApplicationServicesConfig.h"
#include "comm/app/service/ApplicationServicesStats.h"
#include "comm/thread/ILockable.h"
#include "comm/thread/IStartable.h"
#include "comm/thread/service/IThreadServices.h"

namespace comm::app::service {

class ApplicationServices final : public comm::thread::service::IThreadServices,
                                  public comm::thread::IStartable,
                                  public comm::thread::ILockable
{
public:
    static constexpr int32 kServiceCount = 9;
    using ServicePtr = std::shared_ptr<comm::thread::service::IThreadService>;

    // config and stats are the handles the services run on; when they own
    // stand-alone trees, stop destroys both.
    explicit ApplicationServices(std::shared_ptr<comm::thread::ILockable> lock = nullptr,
                                 std::shared_ptr<time::ITimeProvider> timeProvider = nullptr,
                                 std::shared_ptr<ApplicationServicesConfig> config = nullptr,
                                 std::shared_ptr<ApplicationServicesStats> stats = nullptr);
    // Stops first.
    ~ApplicationServices() override;
    ApplicationServices(const ApplicationServices&) = delete;
    ApplicationServices& operator=(const ApplicationServices&) = delete;

    bool hasService(int32 index) const;
    // 2016 for an index outside 0 to 8; 2007 (out empty) for an empty entry.
    int32 getService(int32 index, ServicePtr& out) const override;
    // 2002 for none; 2035 once closed; 2016; 2009 when the entry is taken; the
    // service's start failure (nothing stored); else stored, 2000.
    int32 setService(int32 index, ServicePtr service) override;
    // 2016; 2008 for an empty entry; else cleared, and the service's stop result.
    int32 removeService(int32 index);
    // Stops and clears every entry from index 8 down to 0: the first failure.
    // Nothing once closed.
    int32 clear();
    // clear, then no service can be installed any more.
    int32 close();

    std::shared_ptr<comm::thread::ILockable> lockable() const override { return _lock; }
    std::shared_ptr<time::ITimeProvider> timeProvider() const override { return _timeProvider; }
    // The handles the services run on (empty once stopped).
    const std::shared_ptr<ApplicationServicesConfig>& config() const { return _config; }
    const std::shared_ptr<ApplicationServicesStats>& stats() const { return _stats; }

    // 2022 unless both handles are complete.
    int32 start() override;
    // close, then the stand-alone trees of the handles are destroyed and the
    // handles forgotten: the first failure.
    int32 stop() override;

    // The lock's: 2007 without one.
    int32 lock() override;
    int32 unlock() override;

private:
    int32 _clearEntries();

    std::array<ServicePtr, kServiceCount> _services;
    bool _closed = false;
    std::shared_ptr<comm::thread::ILockable> _lock;
    std::shared_ptr<time::ITimeProvider> _timeProvider;
    std::shared_ptr<ApplicationServicesConfig> _config;
    std::shared_ptr<ApplicationServicesStats> _stats;
};

} // namespace comm::app::service
