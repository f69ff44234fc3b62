#pragma once
// The base of the providers that run nothing to find their records (cached, direct,
// explicit): starting, stopping and detection requests do nothing; a request for a
// target is answered as any request, with a record that reaches the target by its
// host name when that is asked for.

#include "sockets/JInet/Sniff/JConnSpecProviderBase.h"

namespace sockets::jinet {

class JConnSpecProviderSimple : public JConnSpecProviderBase
{
public:
    void start() override {}
    void stop() override {}
    void requestDetection() override {}
    void acquire(jscheduler::IScheduler& scheduler, const std::shared_ptr<IConnectionSpecListener>& listener) final
    {
        _answer(scheduler, listener, false);
    }
    void acquireForTarget(const std::shared_ptr<JAddress>&, bool byDnsName, jscheduler::IScheduler& scheduler,
                          const std::shared_ptr<IConnectionSpecListener>& listener) final
    {
        _answer(scheduler, listener, byDnsName);
    }

protected:
    using JConnSpecProviderBase::JConnSpecProviderBase;

    // Answers the listener; with byDnsName the record it gets has byDnsName set.
    virtual void _answer(jscheduler::IScheduler& scheduler, const std::shared_ptr<IConnectionSpecListener>& listener,
                         bool byDnsName) = 0;
};

} // namespace sockets::jinet
