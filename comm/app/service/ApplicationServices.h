#pragma once
// The thread services of an application-services thread: its configuration and
// statistics roots (services 0 and 1, kept alive with the holders that own the
// trees), its queues service (3) and its scheduling service (4), the lock held
// by everything that runs its scheduler, and its time provider (empty: the
// process-wide one). The registry is filled once by the factory that makes it.

#include <array>
#include <memory>

#include "comm/thread/Lockable.h"
#include "comm/thread/service/IThreadServices.h"

namespace comm::app::service {

class ApplicationServices final : public comm::thread::service::IThreadServices
{
public:
    static constexpr int32 kServiceCount = 6;

    explicit ApplicationServices(std::shared_ptr<time::ITimeProvider> timeProvider = nullptr);
    ApplicationServices(const ApplicationServices&) = delete;
    ApplicationServices& operator=(const ApplicationServices&) = delete;

    // 2016 for an index outside 0 to 5; else 2000 (out empty when none is set).
    int32 getService(int32 index, std::shared_ptr<comm::thread::service::IThreadService>& out) const override;
    // 2016 for an index outside 0 to 5; else 2000.
    int32 setService(int32 index, std::shared_ptr<comm::thread::service::IThreadService> service) override;
    std::shared_ptr<comm::thread::ILockable> lockable() const override { return _lock; }
    std::shared_ptr<time::ITimeProvider> timeProvider() const override { return _timeProvider; }

private:
    std::array<std::shared_ptr<comm::thread::service::IThreadService>, kServiceCount> _services;
    std::shared_ptr<comm::thread::Lockable<QvMutex>> _lock;
    std::shared_ptr<time::ITimeProvider> _timeProvider;
};

} // namespace comm::app::service
