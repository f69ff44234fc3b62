#pragma once
// The resolve helper whose lookups are JDnsQueryTask objects reporting to it.

#include "sockets/JScheduler/JDnsResolveHelperBase.h"

namespace sockets::jscheduler {

class JDnsResolveHelper : public JDnsResolveHelperBase
{
protected:
    std::shared_ptr<JDnsQueryTaskBase> createQueryTask() override;
};

} // namespace sockets::jscheduler
