#pragma once
// The lock through which a foreign thread enters a platform thread's work:
// lock takes the warden's own lock and the services' lock and makes the
// application thread's services (and their time provider) the calling
// thread's; unlock puts the caller's own back and releases both. The lock and
// unlock span two calls, so the warden keeps what it replaced until unlock.

#include <memory>

#include "comm/logging/SessionTag.h"
#include "comm/notify/INotifiable.h"
#include "comm/thread/ILockable.h"
#include "comm/thread/SingularGuard.h"
#include "comm/thread/service/IThreadServices.h"

namespace comm::rpcapi::agent {

class ServicesWarden final : public comm::thread::ILockable, public comm::notify::INotifiable
{
public:
    // The lock serialises the warden's users; the services may be empty. The
    // session id names the warden in its log lines.
    ServicesWarden(std::shared_ptr<comm::thread::service::IThreadServices> services,
                   std::shared_ptr<comm::thread::ILockable> lock, int64 sessionId = 0);
    ~ServicesWarden() override;
    ServicesWarden(const ServicesWarden&) = delete;
    ServicesWarden& operator=(const ServicesWarden&) = delete;

    // 2021 without a lock; 2029 for a second lock by the holder (the hold stays
    // as it was); 2035 without services, the lock left free.
    int32 lock() override;
    // 2000 when not locked; else the first failure of putting the caller's
    // services back and releasing both locks.
    int32 unlock() override;
    // Wakes the scheduler of the services so that it looks at what was posted.
    void notify() override;
    // Drops the services (under the lock); later locks answer 2035.
    void releaseServices();
    // Whether the calling thread has entered some platform thread's work
    // through a warden (and not left it yet).
    static bool enteredOnThisThread();

private:
    int32 _acquire();
    int32 _release();

    std::shared_ptr<comm::thread::service::IThreadServices> _services;
    bool _locked = false;
    bool _acquired = false;
    std::shared_ptr<comm::thread::service::IThreadServices> _savedServices;
    std::shared_ptr<comm::time::ITimeProvider> _savedTime;
    std::unique_ptr<comm::thread::SingularGuard> _servicesGuard;
    std::shared_ptr<comm::thread::ILockable> _lock;
    comm::logging::SessionTag _tag;
};

} // namespace comm::rpcapi::agent
