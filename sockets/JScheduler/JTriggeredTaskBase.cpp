#include "sockets/JScheduler/JTriggeredTaskBase.h"

namespace sockets::jscheduler {

JTriggeredTaskBase::JTriggeredTaskBase(const QvChar* triggerName, bool manualReset)
    : _trigger(std::make_shared<QvEvent>(triggerName, manualReset ? 1 : 0))
{
}

} // namespace sockets::jscheduler
