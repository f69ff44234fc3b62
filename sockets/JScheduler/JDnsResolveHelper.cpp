/*
 * Gives the base helper lookup tasks that report back to this same helper.
 */
#include "sockets/JScheduler/JDnsResolveHelper.h"

#include "sockets/JScheduler/JDnsQueryTask.h"

namespace sockets::jscheduler {

std::shared_ptr<JDnsQueryTaskBase> JDnsResolveHelper::createQueryTask()
{
    return std::make_shared<JDnsQueryTask>(*this);
}

} // namespace sockets::jscheduler
