#pragma once
// The UDP ping stage: on the UDP socket that the plan's connect stage connected to a
// gateway, it sends the 16-byte datagram "PING" + the ping value, sends it again with
// growing gaps (after 3, 6, 12, 24 ... ticks of 1000 ms: at 0, 3, 9, 21, 45 s), and
// completes when the 16-byte "PONG" + the same value comes back. The plan's budget
// ends a stage that never gets its pong. Any other datagram fails the stage at once.
//
// Failures, all eConnectError (4002): "Failed to send UDP ping" over a failed write;
// "Failed to read UDP pong reply" over a failed read; "Incomplete UDP pong message"
// for fewer than 16 bytes; "Received invalid UDP pong reply" for 16 bytes (or more)
// that are not the pong; a failed socket registration. The period task and the
// socket registration never outlive the outcome.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "sockets/JInet/Interface/UdpPingValue.h"
#include "sockets/JScheduler/IPeriodListener.h"
#include "sockets/JScheduler/ISocketEvent.h"
#include "sockets/JScheduler/Stages/JConnectorStageBase.h"

namespace sockets::jscheduler {
class JPeriodicTask;
}

namespace sockets::jinet {

class JUdpConnectorStage final : public JConnectorStageBase,
                                 public jscheduler::ISocketEvent,
                                 public jscheduler::IPeriodListener
{
public:
    static constexpr uint32 kDatagramSize = 16;
    static constexpr uint32 kTickMs = 1000;
    // Ticks before the first resend; the gap doubles after every resend.
    static constexpr uint16 kFirstResendTicks = 3;

    explicit JUdpConnectorStage(const UdpPingValue& pingValue = kDefaultUdpPingValue);
    ~JUdpConnectorStage() override;

    // eNoError for exactly the pong of the value, else the failure for that answer.
    static QvResult judgeAnswer(const uint8* bytes, uint32 count, const UdpPingValue& pingValue);

    // The base's cancel; then the socket leaves the monitor and the ticks stop.
    void cancel() override;
    // Read readiness reads the answer.
    void onSocketEvent(const std::shared_ptr<jscheduler::JSocket>& socket, uint32 readiness) override;
    // One tick: the ping goes out again when the gap is over.
    void onPeriod() override;

protected:
    // Starts the ticks, watches the socket and sends the first ping.
    void onSocketReady() override;

private:
    void _sendPing();
    // Socket off the monitor, ticks stopped.
    void _stopWatching();
    void _fail(const QvResult& result);

    const UdpPingValue _pingValue;
    std::shared_ptr<jscheduler::JPeriodicTask> _periodTask;
    uint16 _resendThreshold = kFirstResendTicks;
    uint16 _tickCount = 0;
};

} // namespace sockets::jinet
