#pragma once
// The connect request of one gateway address: a JSimpleConnectCoordinator run with
// the spec that the spec provider gives.

#include <memory>

#include "sockets/JInet/Connect/JConnectBinderBase.h"

namespace sockets::jscheduler {
class IJSocketCreator;
}

namespace sockets::jinet {

class JSimpleConnectCoordinator;

class JSimpleConnectBinder final : public JConnectBinderBase
{
public:
    // The socket creator goes to the coordinator; the tick clock times the limit and
    // the coordinator's budget (null: the system's).
    explicit JSimpleConnectBinder(std::shared_ptr<jscheduler::IJSocketCreator> socketCreator,
                                  std::shared_ptr<QvTickClock> tickClock = nullptr);

    // After setSpecProvider: the address and, as server identity, its group's fingerprint.
    void setAddress(std::shared_ptr<JAddress> address);

private:
    JSimpleConnectBinder(std::shared_ptr<JSimpleConnectCoordinator> coordinator, std::shared_ptr<QvTickClock> tickClock);

    JSimpleConnectCoordinator& _coordinator;
};

} // namespace sockets::jinet
