/*
 * Carries out the credit window. pullTarget takes packets from above into a queue and releases as
 * many as there are credits. _pullDownPacket stamps each released packet with a flow-control
 * header holding the pending count. _pushUpPacket pops the peer's header, turns its
 * acknowledgements back into credits and counts each data packet as pending. push and pull wrap
 * the base layer's pass and manage the notification flags and the bare acknowledgement. Credits
 * stay at zero until init sets them to the window, so init must run before any traffic.
 */
#include "comm/transport/stack/FlowControlStack.h"

#include <algorithm>

#include "comm/transport/stack/FlowControlHeader.h"

namespace comm::transport::stack {

namespace {

// The largest count a uint16 can hold: one more data packet at this count is refused, so the count
// never wraps to 0.
constexpr uint16 kMaxPendingAcknowledgements = 0xFFFF;

} // namespace

FlowControlStack::FlowControlStack(std::shared_ptr<FlowControlConfig> config, std::shared_ptr<FlowControlStats> stats)
    : TransportLayer(u"FlowControlStack", std::move(stats)), _config(std::move(config))
{
}

int32 FlowControlStack::init()
{
    if (!_config || !_stats) return QvError::ePreconditionFailed;
    if (_config->tokens == 0) return QvError::eVerifyFailed;
    // Window and credits both start at "tokens": for example, tokens 8 lets eight packets leave
    // before any acknowledgement comes back.
    _window = _config->tokens;
    _credits = _window;
    return QvError::eNoError;
}

void FlowControlStack::reset()
{
    // Only the queue is dropped: credits, the pending count and both notification flags keep their
    // values.
    _sendQueue.clear();
}

int32 FlowControlStack::push(PacketList& packets)
{
    const int32 code = TransportLayer::push(packets);
    // With no credits to send and no acknowledgements to carry, a pull would produce nothing, so
    // the owner is not asked for one.
    if ((_credits > 0 || _pending > 0) && !_notified) _notified = comm::stack::notifyOutbound(_id);
    return code;
}

int32 FlowControlStack::pull(PacketList& packets)
{
    const int32 code = TransportLayer::pull(packets);
    // Nothing carried the pending acknowledgements in this pull: they wait for
    // the next pull, which the owner is asked for now (the one notification
    // outstanding), so that data going out at once carries them instead of a
    // packet of their own.
    const bool askedAgain = _pending > 0 && !_acknowledgementDue && comm::stack::notifyOutbound(_id);
    if (askedAgain) {
        _acknowledgementDue = true;
    } else if (_pending > 0) {
        FlowControlHeader acknowledgement(_deprecated());
        acknowledgement.acknowledgements = _pending;
        // The bare acknowledgement carries only this header with hasData false, so the peer's
        // _pushUpPacket takes it as credits and never counts it as pending.
        const int32 appended = comm::stack::appendPacket(packets, acknowledgement);
        if (qvFailed(appended)) {
            logging::logResult(appended, 3, _tag, u"pull: failed to generate a bare acknowledgment");
        } else {
            // The count is cleared only once the packet is appended; after a failure it stays, and
            // a later pull tries again.
            _pending = 0;
        }
    }
    // Data pulled down during this pull may already have carried the count, so the due flag drops
    // whenever nothing is left pending.
    if (_pending == 0) _acknowledgementDue = false;
    _notified = askedAgain;
    return code;
}

void FlowControlStack::handleInbound(const comm::stack::IStackEvent& event)
{
    if (event.type() == comm::stack::kNotifyEvent) {
        _notified = true;
        return;
    }
    TransportLayer::handleInbound(event);
}

int32 FlowControlStack::pullTarget(PacketList& packets)
{
    // Pulls from above only when the queue is empty and a credit is left; packets beyond the
    // credits wait here, and null packets are dropped.
    if (_sendQueue.empty() && _credits > 0) {
        PacketList pulled;
        _links.pullTarget(pulled);
        for (PacketPtr& packet : pulled) {
            if (packet) _sendQueue.push_back(std::move(packet));
        }
    }
    // Example: 5 queued and 3 credits release 3, leaving 2 queued and 0 credits. The subtraction
    // below cannot wrap, because released never exceeds _credits.
    const std::size_t released = std::min<std::size_t>(_sendQueue.size(), _credits);
    for (std::size_t index = 0; index < released; ++index) {
        packets.push_back(std::move(_sendQueue.front()));
        _sendQueue.pop_front();
    }
    _credits = static_cast<uint16>(_credits - released);
    return QvError::eNoError;
}

int32 FlowControlStack::_pullDownPacket(const PacketPtr& packet, PacketList& down)
{
    FlowControlHeader header(_deprecated());
    header.hasData = true;
    // Masked to 16 bits: a 70000-byte payload is written as 4464.
    header.payloadLength = static_cast<uint16>(packet->payloadSize() & 0xFFFFu);
    header.acknowledgements = _pending;
    const int32 pushed = packet->pushHeader(header);
    if (qvFailed(pushed)) {
        logging::logResult(pushed, 3, _tag, u"_pullDown: failed to add flow-control header");
        return pushed;
    }
    // The count is cleared only after the header is pushed, so the first packet of a pull carries
    // the count and later ones carry 0.
    _pending = 0;
    down.push_back(packet);
    return QvError::eNoError;
}

int32 FlowControlStack::_pushUpPacket(const PacketPtr& packet, PacketList& up)
{
    FlowControlHeader header(_deprecated());
    const int32 popped = packet->popHeader(header);
    if (qvFailed(popped)) return popped;

    // Summed in 32 bits so the sum cannot wrap, for example 65000 credits plus 1000
    // acknowledgements; any excess over the window is logged and dropped.
    const uint32 credited = uint32{_credits} + header.acknowledgements;
    if (credited > _window) {
        logging::log(2, _tag, u"_pushUp: peer acked %d too many packets", static_cast<int32>(credited - _window));
    }
    _credits = static_cast<uint16>(std::min<uint32>(credited, _window));

    // Bare acknowledgements end here: they give credits but are neither counted nor passed up, and
    // a stray payload is only logged.
    if (!header.hasData) {
        if (packet->payloadSize() > 0) {
            logging::log(2, _tag, u"_pushUp: bare acknowledgment has a payload of size %d",
                         static_cast<int32>(packet->payloadSize()));
        }
        return QvError::eNoError;
    }
    if (_pending == kMaxPendingAcknowledgements) {
        logging::log(3, _tag, u"_pushUp: the peer overflowed our ack count");
        return QvError::eBadProtocol;
    }
    ++_pending;
    up.push_back(packet);
    return QvError::eNoError;
}

} // namespace comm::transport::stack
