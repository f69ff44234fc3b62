#pragma once
// The flow-control layer: a credit window counted in packets. A pull releases at
// most as many queued packets as there are credits; the peer's acknowledgements
// give credits back (never beyond the window). Every data packet carries the
// number of packets received since the last acknowledgement; when nothing
// carries them, a bare acknowledgement leaves on the next pull that finds no
// data either: the pull that found nothing first asks its owner for that next
// pull at once, so data that goes out meanwhile carries the count instead of
// a packet of its own. What it keeps: the packets of one pull from above while
// credits are short.

#include <deque>
#include <memory>

#include "comm/transport/stack/FlowControlConfig.h"
#include "comm/transport/stack/LayerStats.h"
#include "comm/transport/stack/TransportLayer.h"

namespace comm::transport::stack {

class FlowControlStack final : public TransportLayer<FlowControlStats>
{
public:
    FlowControlStack(std::shared_ptr<FlowControlConfig> config, std::shared_ptr<FlowControlStats> stats);

    // 2021 without configuration or statistics; 2022 for a window ("tokens") of 0;
    // else 2000 with the credits at the window.
    int32 init() override;
    // Empties the send queue.
    void reset() override;

    // Then, with credits or pending acknowledgements and no notification
    // outstanding, notifies the owner.
    int32 push(PacketList& packets) override;
    // Then, with acknowledgements still pending: the first such pull asks the
    // owner for another one (notifyOutbound, which stays the one notification
    // outstanding); the next that still finds them pending ends with a bare
    // acknowledgement. Otherwise the notification flag is cleared. An owner
    // that does not take the notification gets the bare acknowledgement at once.
    int32 pull(PacketList& packets) override;
    // A NotifyEvent marks the notification outstanding.
    void handleInbound(const comm::stack::IStackEvent& event) override;

    uint16 credits() const { return _credits; }
    uint16 pendingAcknowledgements() const { return _pending; }
    // A pull found acknowledgements pending and nothing to carry them: the next
    // pull sends them bare unless data carries them.
    bool acknowledgementDue() const { return _acknowledgementDue; }

protected:
    int32 pullTarget(PacketList& packets) override;
    int32 _pushUpPacket(const PacketPtr& packet, PacketList& up) override;
    int32 _pullDownPacket(const PacketPtr& packet, PacketList& down) override;

private:
    bool _deprecated() const { return _config->deprecated != 0; }

    std::shared_ptr<FlowControlConfig> _config;
    uint16 _window = 0;
    uint16 _credits = 0;
    uint16 _pending = 0;
    std::deque<PacketPtr> _sendQueue;
    bool _notified = false;
    bool _acknowledgementDue = false;
};

} // namespace comm::transport::stack
