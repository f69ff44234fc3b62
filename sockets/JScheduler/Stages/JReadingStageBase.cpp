/*
 * Connects the socket monitor to reading stages: only read readiness reaches onReadable, and
 * cancel withdraws the socket.
 */
#include "sockets/JScheduler/Stages/JReadingStageBase.h"

#include "sockets/JScheduler/JSocket.h"

namespace sockets::jinet {

void JReadingStageBase::cancel()
{
    JConnectorStageBase::cancel();
    withdrawSocket();
}

void JReadingStageBase::onSocketEvent(const std::shared_ptr<jscheduler::JSocket>&, uint32 readiness)
{
    if ((readiness & jscheduler::ISocketEvent::kReadable) != 0) onReadable();
}

QvResult JReadingStageBase::watchForReading()
{
    // The monitor gets a shared pointer to this stage as its event target, cast from the type that
    // shared_from_this returns.
    const std::shared_ptr<JReadingStageBase> self = std::static_pointer_cast<JReadingStageBase>(shared_from_this());
    return getSocket()->monitor(*getScheduler(), jscheduler::ISocketEvent::kReadable, self);
}

} // namespace sockets::jinet
