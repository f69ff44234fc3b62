#pragma once
// The owner of a startup detection run, told once: the gateway address where the
// known record was verified, or an empty address (no host name, no IP).

#include <memory>

namespace sockets::jinet {

class JAddress;

class ICdaStartupListener
{
public:
    virtual ~ICdaStartupListener() = default;
    virtual void handleCdaStartupFinished(const std::shared_ptr<JAddress>& address) = 0;
};

} // namespace sockets::jinet
