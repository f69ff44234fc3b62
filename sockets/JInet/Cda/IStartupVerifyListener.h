#pragma once
// Told by a startup verification task that the candidate works at its address.

#include <memory>

namespace sockets::jinet {

class JAddress;

class IStartupVerifyListener
{
public:
    virtual ~IStartupVerifyListener() = default;
    virtual void startupVerified(const std::shared_ptr<JAddress>& address) = 0;
};

} // namespace sockets::jinet
