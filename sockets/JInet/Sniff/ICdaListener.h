#pragma once
// Told once when a detection run ended, with the address it ran against.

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
