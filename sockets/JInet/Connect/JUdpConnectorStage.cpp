/*
 * Checks that a UDP peer answers. onSocketReady starts a periodic task ticking every kTickMs,
 * registers the socket for readability and sends a PING datagram: four tag bytes, then the ping
 * value. onPeriod resends it at doubling tick intervals. onSocketEvent reads one datagram and
 * completes only when it equals the PONG datagram for the same value. Success and every failure
 * both go through _stopWatching, which withdraws the socket and detaches and removes the periodic
 * task, so no tick or readiness reaches the stage after its report.
 */
#include "sockets/JInet/Connect/JUdpConnectorStage.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JScheduler/IScheduler.h"
#include "sockets/JScheduler/JPeriodicTask.h"
#include "sockets/JScheduler/JSocket.h"

namespace sockets::jinet {
namespace {

constexpr uint32 kTagSize = 4;

std::array<uint8, JUdpConnectorStage::kDatagramSize> datagram(const char (&tag)[kTagSize + 1],
                                                              const UdpPingValue& value)
{
    std::array<uint8, JUdpConnectorStage::kDatagramSize> bytes{};
    // The tag is copied without its terminating zero, and the value follows at offset 4 in an
    // array that starts zeroed.
    std::memcpy(bytes.data(), tag, kTagSize);
    std::copy(value.begin(), value.end(), bytes.begin() + kTagSize);
    return bytes;
}

QvResult connectError(const QvChar* text)
{
    return QvResult::makeError(QvNetworkError::eConnectError, text, QV_LOCATION);
}

} // namespace

JUdpConnectorStage::JUdpConnectorStage(const UdpPingValue& pingValue)
    : JConnectorStageBase(JStageKind::eUdp), _pingValue(pingValue)
{
}

JUdpConnectorStage::~JUdpConnectorStage()
{
    // The scheduler may still hold the task: it must not reach this stage.
    if (_periodTask) _periodTask->setOwner(nullptr);
}

QvResult JUdpConnectorStage::judgeAnswer(const uint8* bytes, uint32 count, const UdpPingValue& pingValue)
{
    // The read buffer is one byte larger, so a count above kDatagramSize means the datagram was
    // longer than a pong. Both that and any differing byte give the invalid-reply error, while a
    // shorter datagram gives the incomplete one.
    if (count < kDatagramSize) return connectError(u"Incomplete UDP pong message");
    const auto pong = datagram("PONG", pingValue);
    if (count != kDatagramSize || std::memcmp(bytes, pong.data(), kDatagramSize) != 0) {
        return connectError(u"Received invalid UDP pong reply");
    }
    return QvResult(QvError::eNoError);
}

void JUdpConnectorStage::cancel()
{
    JConnectorStageBase::cancel();
    // Stops the ticks and the socket watch after the base's cancel, so a late tick cannot resend.
    _stopWatching();
}

void JUdpConnectorStage::onSocketReady()
{
    QvDebug::logMessage(0, u"sockets::jinet::JUdpConnectorStage::startStage()", nullptr, u"Using binary UDP ping");
    // Resets the schedule so a restarted stage begins from the first interval.
    _resendThreshold = kFirstResendTicks;
    _tickCount = 0;
    // A task left from an earlier run is detached so it cannot call into this stage.
    if (_periodTask) _periodTask->setOwner(nullptr);
    _periodTask = std::make_shared<jscheduler::JPeriodicTask>(this);
    getScheduler()->schedulePeriodic(_periodTask, kTickMs);

    const std::shared_ptr<ISocketEvent> self = std::dynamic_pointer_cast<ISocketEvent>(shared_from_this());
    QvResult registered = getSocket()->monitor(*getScheduler(), ISocketEvent::kReadable, self);
    if (registered.failed()) {
        // A monitoring failure keeps its message but takes eConnectError.
        registered.setCode(QvNetworkError::eConnectError);
        _fail(registered);
        return;
    }
    // The first ping goes out at once; later ones come only from onPeriod.
    _sendPing();
}

void JUdpConnectorStage::onPeriod()
{
    // Worked schedule: with kFirstResendTicks as N, pings go out at start, then N ticks later,
    // then 2N ticks after that resend, then 4N, each counted from the previous resend.
    ++_tickCount;
    if (_tickCount != _resendThreshold) return;
    _resendThreshold = static_cast<uint16>(_resendThreshold * 2);
    _tickCount = 0;
    _sendPing();
}

void JUdpConnectorStage::onSocketEvent(const std::shared_ptr<jscheduler::JSocket>&, uint32 readiness)
{
    // Readiness without the readable bit is ignored.
    if ((readiness & ISocketEvent::kReadable) == 0) return;
    // Held for the call: a report may drop the director's reference.
    const std::shared_ptr<JConnectorStageBase> self = shared_from_this();
    // One byte more than a pong, so that a longer datagram is not taken for one.
    std::array<uint8, kDatagramSize + 1> answer{};
    uint32 count = 0;
    const QvResult read = getSocket()->read(answer.data(), static_cast<uint32>(answer.size()), count);
    // Only eNoError counts as a good read; any other result becomes eConnectError with the read's
    // text.
    if (read.getCode() != QvError::eNoError) {
        _fail(QvResult::translateErrorWithText(read, QvNetworkError::eConnectError, u"Failed to read UDP pong reply",
                                               QV_LOCATION));
        return;
    }
    const QvResult judged = judgeAnswer(answer.data(), count, _pingValue);
    if (judged.failed()) {
        _fail(judged);
        return;
    }
    // Ticks and socket events are stopped before success is reported.
    _stopWatching();
    reportComplete();
}

void JUdpConnectorStage::_sendPing()
{
    const auto ping = datagram("PING", _pingValue);
    uint32 written = 0;
    QvResult sent = getSocket()->write(ping.data(), kDatagramSize, written);
    // A datagram sent only in part counts as a failed send.
    if (sent.succeeded() && written != kDatagramSize) {
        sent = QvResult::makeError(QvError::eIOError, u"Partial datagram", QV_LOCATION);
    }
    if (sent.failed()) {
        _fail(QvResult::translateErrorWithText(sent, QvNetworkError::eConnectError, u"Failed to send UDP ping",
                                               QV_LOCATION));
    }
}

void JUdpConnectorStage::_stopWatching()
{
    withdrawSocket();
    if (!_periodTask) return;
    // Moved out, so a second call finds no task and only withdraws the socket again.
    const std::shared_ptr<jscheduler::JPeriodicTask> task = std::move(_periodTask);
    // Detached before removal, so the task no longer reaches the stage whatever the scheduler
    // still holds.
    task->setOwner(nullptr);
    if (getScheduler() != nullptr) getScheduler()->removeTask(task);
}

void JUdpConnectorStage::_fail(const QvResult& result)
{
    // Stops first, so nothing reaches the stage after its failure report.
    _stopWatching();
    reportFailure(result);
}

} // namespace sockets::jinet
