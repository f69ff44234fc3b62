#pragma once
// The connect request over a list of gateway addresses: a JCifoConnectCoordinator run
// with the record that the record provider gives.

#include <memory>
#include <vector>

#include "sockets/JInet/Connect/JConnectBinderBase.h"

namespace sockets::jinet {

class IConnectAdvisoryListener;
class JCifoConnectCoordinator;

class JCifoConnectBinder final : public JConnectBinderBase
{
public:
    // The tick clock times the limit and the coordinator's budget (null: the system's).
    explicit JCifoConnectBinder(std::shared_ptr<QvTickClock> tickClock = nullptr);

    // Passed to the coordinator (held weakly there; may be empty).
    void setTracker(std::weak_ptr<IConnectAdvisoryListener> tracker);
    // After setSpecProvider: the addresses, the first of which has the base index, and as
    // server identity the fingerprint of the first address's group.
    void setAddresses(std::vector<std::shared_ptr<JAddress>> addresses, uint32 baseIndex);

private:
    JCifoConnectBinder(std::shared_ptr<JCifoConnectCoordinator> coordinator, std::shared_ptr<QvTickClock> tickClock);

    JCifoConnectCoordinator& _coordinator;
};

} // namespace sockets::jinet
