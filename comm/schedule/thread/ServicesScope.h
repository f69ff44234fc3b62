#pragma once
// For one scope, makes a thread's services (and their time provider) those of
// the calling thread, holding the services' lock; the previous values come back
// when the scope ends, before the lock is released.

#include <memory>

#include "comm/thread/SingularGuard.h"
#include "comm/thread/service/IThreadServices.h"

namespace comm::schedule::thread {

class ServicesScope
{
public:
    explicit ServicesScope(std::shared_ptr<comm::thread::service::IThreadServices> services);
    ~ServicesScope();
    ServicesScope(const ServicesScope&) = delete;
    ServicesScope& operator=(const ServicesScope&) = delete;

    // The lock is held and the services are installed.
    bool bound() const { return _bound; }

private:
    comm::thread::ScopedSingularGuard _guard;
    std::shared_ptr<comm::thread::service::IThreadServices> _previousServices;
    std::shared_ptr<time::ITimeProvider> _previousTime;
    bool _installed = false;
    bool _bound = false;
};

} // namespace comm::schedule::thread
