#pragma once
// The TCP connect stage that begins every plan: it gives the plan's connect manager a
// new address source for its target (with the stage's address options, see
// JUnifiedAddressSource) and completes as soon as the manager delivers the connected
// socket. A socket the manager still holds is closed first.

#include "sockets/JScheduler/Stages/JConnectStageBase.h"

namespace sockets::jinet {

class JDirectConnectorStage final : public JConnectStageBase
{
public:
    JDirectConnectorStage(bool byName, bool ipv6, bool strict);

    // Without a target the stage fails with eNotInitialized (2007) "No target address";
    // eNoMemory (2004) "Allocation failure" when the address source cannot be made.
    void start(jscheduler::IScheduler& scheduler) override;

protected:
    void onSocketReady() override { reportComplete(); }

private:
    const bool _byName;
    const bool _ipv6;
    const bool _strict;
};

} // namespace sockets::jinet
