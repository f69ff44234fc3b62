#pragma once
// A connection-record provider creator (services 100 to 107), kept by the broker.

#include <memory>

#include "sockets/JInet/Connect/IConnectionSpecProvider.h"
#include "sockets/JInet/Interface/IJInetService.h"

namespace sockets::jinet {

class IConnectionSpecProviderCreator : public IJInetService
{
public:
    // A new provider, not yet configured nor started, or empty when this creator has
    // none for these ports.
    virtual std::shared_ptr<IConnectionSpecProvider> create(const IConnectionSpecProvider::PortList& ports) = 0;
};

} // namespace sockets::jinet
