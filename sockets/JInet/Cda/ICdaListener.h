#pragma once
// The owner of a connection detection run, told once how it ended: the gateway
// address that worked, the last one tried, or an empty address (no host name, no
// IP). Whether records were found is read from the run's result collector.

#include <memory>

namespace sockets::jinet {

class JAddress;

class ICdaListener
{
public:
    virtual ~ICdaListener() = default;
    virtual void handleCdaFinished(const std::shared_ptr<JAddress>& address) = 0;
};

} // namespace sockets::jinet
