#pragma once
// Takes over the connected socket of an attempt made on the receiver's behalf.

#include <memory>

namespace sockets::jscheduler {
class JSocket;
}

namespace sockets::jinet {

class IAdviseSocket
{
public:
    virtual ~IAdviseSocket() = default;
    virtual void adviseSocket(const std::shared_ptr<jscheduler::JSocket>& socket) = 0;
};

} // namespace sockets::jinet
