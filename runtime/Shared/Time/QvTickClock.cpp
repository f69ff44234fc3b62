#include "runtime/Shared/Time/QvTickClock.h"

#include "platform/time/Clocks.h"

namespace {

class QvSystemTickClock : public QvTickClock
{
public:
    uint32 getTickCount() const override { return platform::time::tickCount(); }
};

} // namespace

std::shared_ptr<QvTickClock> QvTickClock::system()
{
    // Never destroyed: threads that end unjoined (a pool's stopper, a worker
    // whose task let its owner go last) may still read it while the process exits.
    static const std::shared_ptr<QvTickClock>* const clock =
        new std::shared_ptr<QvTickClock>(std::make_shared<QvSystemTickClock>());
    return *clock;
}
