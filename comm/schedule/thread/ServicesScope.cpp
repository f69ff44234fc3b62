/*
 * Installs a thread's services and their time provider on the calling thread for one scope, and
 * restores the previous ones in the destructor. The guard member is declared first, so it is
 * destroyed last and the lock outlives the restore.
 */
#include "comm/schedule/thread/ServicesScope.h"

#include "comm/thread/service/ThreadServices.h"
#include "comm/time/PlatformTime.h"

namespace comm::schedule::thread {

namespace service = comm::thread::service;

ServicesScope::ServicesScope(std::shared_ptr<service::IThreadServices> services)
    : _guard(services ? services->lockable() : nullptr)
{
    if (!services)
        return;
    // Services without a lockable are used unlocked; otherwise a lock that was not taken leaves
    // the scope unbound with nothing installed.
    const bool locked = !services->lockable() || _guard.isLocked();
    if (!locked)
        return;
    _previousServices = service::getThreadServices();
    // A failed install leaves _installed false, so the destructor restores nothing.
    if (service::setThreadServices(services) > 2000)
        return;
    _previousTime = time::exchangeThreadTimeProvider(services->timeProvider());
    _installed = true;
    _bound = true;
}

ServicesScope::~ServicesScope()
{
    if (_installed) {
        // Restores in the reverse order of installing: the time provider first, then the services.
        time::exchangeThreadTimeProvider(std::move(_previousTime));
        service::setThreadServices(std::move(_previousServices));
    }
}

} // namespace comm::schedule::thread
