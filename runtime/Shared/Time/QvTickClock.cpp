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
    static const std::shared_ptr<QvTickClock> clock = std::make_shared<QvSystemTickClock>();
    return clock;
}
