#pragma once
// The owner of a discovery run: told once per run, on the scheduler thread, when
// every sniffer, lookup and script task has finished or the budget is spent.

namespace sockets::jinet {

class IProxyDiscoveryListener
{
public:
    virtual ~IProxyDiscoveryListener() = default;
    virtual void discoveryFinished() = 0;
};

} // namespace sockets::jinet
