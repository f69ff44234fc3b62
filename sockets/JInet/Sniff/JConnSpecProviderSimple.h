#pragma once
// The base of the providers that run nothing to find their records (cached, direct,
// explicit): starting, stopping, detection requests and target requests do nothing.

#include "sockets/JInet/Sniff/JConnSpecProviderBase.h"

namespace sockets::jinet {

class JConnSpecProviderSimple : public JConnSpecProviderBase
{
public:
    void start() override {}
    void stop() override {}
    void requestDetection() override {}
    void acquireForTarget(const std::shared_ptr<JAddress>&, bool, jscheduler::IScheduler&,
                          const std::shared_ptr<IConnectionSpecListener>&) override
    {
    }

protected:
    using JConnSpecProviderBase::JConnSpecProviderBase;
};

} // namespace sockets::jinet
