#pragma once
// The keep-alive layer: sends a one-byte keep-alive (0xFF) when nothing was sent
// for "sendPeriod" seconds and fails the connection when nothing was received
// for "timeout" seconds. Its timer (every "checkPeriod" seconds, on the calling
// thread's scheduling service, reaching the layer only weakly) notifies the owner
// so that the io stack pulls. Silence is checked both when pulled and by the
// timer, since the io stack does not pull while the socket takes no more bytes;
// the failure is raised once. Times are whole seconds of the platform clock.

#include <memory>

#include "comm/schedule/task/ITimedTask.h"
#include "comm/transport/stack/KeepAliveConfig.h"
#include "comm/transport/stack/LayerStats.h"
#include "comm/transport/stack/TransportLayer.h"

namespace comm::transport::stack {

class KeepAliveStack final : public TransportLayer<KeepAliveStats>
{
public:
    KeepAliveStack(std::shared_ptr<KeepAliveConfig> config, std::shared_ptr<KeepAliveStats> stats);
    ~KeepAliveStack() override;

    // 2021 without configuration or statistics; schedules the periodic timer on
    // the calling thread's scheduling service (its failure is answered).
    int32 init() override;
    // Cancels and drops the timer.
    void reset() override;

    // Answers 2010 once timed out (failing the connection, unless the timer did);
    // else pulls, and a non-empty output restarts the send clock.
    int32 pull(PacketList& packets) override;
    // WiredEvent restarts both clocks (a new failure may follow); DetachEvent
    // stops the timer for good.
    void handleInbound(const comm::stack::IStackEvent& event) override;

    int64 lastSent() const { return _lastSent; }
    int64 lastReceived() const { return _lastReceived; }
    bool isSendDue() const;
    bool isTimedOut() const;
    // Counts a check; fails the connection once timed out, else notifies the
    // owner when a keep-alive is due.
    void onTimer();

protected:
    int32 _pushUp(PacketList& packets, PacketList& up) override;
    int32 _pushUpPacket(const PacketPtr& packet, PacketList& up) override;
    int32 _pullDown(PacketList& packets, PacketList& down) override;
    int32 _pullDownPacket(const PacketPtr& packet, PacketList& down) override;

private:
    bool _explicitHeader() const { return _config->explicitHeader != 0; }
    // Counts, logs and raises the keep-alive failure, the first time only.
    void _failOnce();

    std::shared_ptr<KeepAliveConfig> _config;
    std::shared_ptr<comm::schedule::task::ITimedTask> _timer;
    int64 _lastSent;
    int64 _lastReceived;
    bool _failed = false;  // the failure was raised (by pull or the timer)
};

} // namespace comm::transport::stack
