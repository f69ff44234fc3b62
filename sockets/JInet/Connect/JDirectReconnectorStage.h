#pragma once
// Closes the plan's socket and connects a new one through the connect manager's
// address source and port (the address choice, and any name lookup, runs again);
// completes once connected. Used for a fresh connection between authentication rounds.

#include "sockets/JScheduler/Stages/JConnectorStageBase.h"

namespace sockets::jinet {

class JDirectReconnectorStage final : public JConnectorStageBase
{
public:
    JDirectReconnectorStage() : JConnectorStageBase(JStageKind::eDirectTcp) {}

    void start(jscheduler::IScheduler& scheduler) override;

protected:
    void onSocketReady() override { reportComplete(); }
};

} // namespace sockets::jinet
