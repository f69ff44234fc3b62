#pragma once
// A socket stage that connects to a target of its own (address and port), as
// opposed to one that works on a socket an earlier stage connected.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JScheduler/Stages/JConnectorStageBase.h"

namespace sockets::jinet {

class JAddress;

class JConnectStageBase : public JConnectorStageBase
{
public:
    explicit JConnectStageBase(JStageKind kind) : JConnectorStageBase(kind) {}

    void setTarget(std::shared_ptr<JAddress> address, uint32 port);
    const std::shared_ptr<JAddress>& getTargetAddress() const { return _targetAddress; }
    uint32 getTargetPort() const { return _targetPort; }

private:
    std::shared_ptr<JAddress> _targetAddress;
    uint32 _targetPort = 0;
};

} // namespace sockets::jinet
