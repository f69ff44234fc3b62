#pragma once
// Told how a run over a list of gateway addresses ended, so that the owner of the
// list can remember which address worked (or that none did) for its next request.

#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jinet {

class IConnectAdvisoryListener
{
public:
    virtual ~IConnectAdvisoryListener() = default;
    // Heard before the connected socket is handed on.
    virtual void connectedAt(int32 index) = 0;
    // The run gave up or its budget ended.
    virtual void connectFailed() = 0;
};

} // namespace sockets::jinet
