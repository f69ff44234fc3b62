/*
 * begin installs the services' time provider and then the services themselves for the calling
 * thread, before starting the wrapped context. end first ends the wrapped context, then clears
 * both, and answers with the first failure.
 */
#include "comm/schedule/thread/LogicalSchedulerBinding.h"

#include "comm/thread/service/ThreadServices.h"
#include "comm/time/PlatformTime.h"

namespace comm::schedule::thread {

namespace service = comm::thread::service;

int32 LogicalSchedulerBinding::begin()
{
    if (!_services)
        return 2021;
    time::exchangeThreadTimeProvider(_services->timeProvider());
    const int32 installed = service::setThreadServices(_services);
    if (installed > 2000)
        return installed;
    if (!_wrapped)
        return 2000;
    const int32 begun = _wrapped->begin();
    return begun > 2000 ? begun : 2000;
}

int32 LogicalSchedulerBinding::end()
{
    const int32 ended = _wrapped ? _wrapped->end() : 2000;
    int32 code = ended > 2000 ? ended : 2000;
    if (_services) {
        // Passing _services as the expected value leaves any services that other code installed in
        // the meantime in place.
        const int32 cleared = service::exchangeThreadServices(nullptr, _services);
        if (code == 2000 && cleared > 2000)
            code = cleared;
        const std::shared_ptr<time::ITimeProvider> own = _services->timeProvider();
        // The provider is taken out and put back when it is not this binding's own.
        std::shared_ptr<time::ITimeProvider> current = time::exchangeThreadTimeProvider(nullptr);
        if (current != own)
            time::exchangeThreadTimeProvider(std::move(current));
    }
    return code;
}

} // namespace comm::schedule::thread
