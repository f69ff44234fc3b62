#pragma once
// The owner of a verify run, told once: the gateway address where the record was
// verified, or an empty address (no host name, no IP).

#include <memory>

namespace sockets::jinet {

class JAddress;

class ICdaVerifyListener
{
public:
    virtual ~ICdaVerifyListener() = default;
    virtual void handleCdaVerifyFinished(const std::shared_ptr<JAddress>& address) = 0;
};

} // namespace sockets::jinet
