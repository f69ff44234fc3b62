#pragma once
// A socket stage that waits for read readiness of the plan's socket between its steps
// (a gateway ping, a TLS handshake): it registers itself with the scheduler's socket
// monitor, and cancelling takes the socket off monitoring again.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "sockets/JScheduler/ISocketEvent.h"
#include "sockets/JScheduler/Stages/JConnectorStageBase.h"

namespace sockets::jinet {

class JReadingStageBase : public JConnectorStageBase, public jscheduler::ISocketEvent
{
public:
    explicit JReadingStageBase(JStageKind kind) : JConnectorStageBase(kind) {}

    // The base's cancel, then the socket, once delivered, leaves the socket monitor.
    void cancel() override;
    // Read readiness runs onReadable; other readiness is ignored.
    void onSocketEvent(const std::shared_ptr<jscheduler::JSocket>& socket, uint32 readiness) override;

protected:
    // Registers the stage for read readiness of its socket; the monitor's failure.
    QvResult watchForReading();
    virtual void onReadable() = 0;
};

} // namespace sockets::jinet
