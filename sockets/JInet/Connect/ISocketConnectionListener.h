#pragma once
// The one outcome of a connect coordinator's run, told to the connect request that
// owns it: the connected socket with the index of the address that connected it, or
// a failure code with the index it concerns (-1 when it concerns no single address).

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jscheduler {
class JSocket;
}

namespace sockets::jinet {

class ISocketConnectionListener
{
public:
    virtual ~ISocketConnectionListener() = default;
    virtual void connected(const std::shared_ptr<jscheduler::JSocket>& socket, int32 index) = 0;
    // 4002 (every address failed), 4005 (a proxy refused the credentials; the index of
    // that address) or 2024 (the budget ended).
    virtual void connectionFailed(int32 code, int32 index) = 0;
};

} // namespace sockets::jinet
