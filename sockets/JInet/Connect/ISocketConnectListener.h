#pragma once
// The answer to one connect request of a socket provider: a connected socket to a
// gateway with the index of the address that connected, or a failure code.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jscheduler {
class JSocket;
}

namespace sockets::jinet {

class ISocketConnectListener
{
public:
    virtual ~ISocketConnectListener() = default;
    virtual void connected(const std::shared_ptr<jscheduler::JSocket>& socket, int32 index) = 0;
    virtual void failed(int32 code) = 0;
};

} // namespace sockets::jinet
