/*
 * Stores the target address and port for a concrete connect stage to read back.
 */
#include "sockets/JScheduler/Stages/JConnectStageBase.h"

namespace sockets::jinet {

void JConnectStageBase::setTarget(std::shared_ptr<JAddress> address, uint32 port)
{
    _targetAddress = std::move(address);
    _targetPort = port;
}

} // namespace sockets::jinet
