/*
 * The old socket is closed before the base stage reconnects through the same source.
 */
#include "sockets/JInet/Connect/JDirectReconnectorStage.h"

namespace sockets::jinet {

void JDirectReconnectorStage::start(jscheduler::IScheduler& scheduler)
{
    if (getConnectManager()) getConnectManager()->close();
    JConnectorStageBase::start(scheduler);
}

} // namespace sockets::jinet
