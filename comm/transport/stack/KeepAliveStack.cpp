/*
 * Keeps a connection alive and detects silence. Outbound pulls that would send nothing gain an
 * empty keep-alive once the send period has passed, and each non-empty pull restarts the send
 * clock. Each received batch restarts the receive clock, and empty keep-alives are dropped on the
 * way up. Both pulls and a weakly bound periodic timer check the receive clock, and the first
 * timeout raises an I/O error only once, until a wired event restarts both clocks.
 */
#include "comm/transport/stack/KeepAliveStack.h"

#include "comm/schedule/service/TaskPoster.h"
#include "comm/schedule/task/FunctionAction.h"
#include "comm/schedule/task/TimedTask.h"
#include "comm/time/PlatformTime.h"
#include "comm/transport/stack/KeepAliveHeader.h"
#include "comm/types/ResultFunction.h"
#include "comm/types/WeakFunction.h"

namespace comm::transport::stack {

// Both clocks start at construction, so the first timeout is measured from here until a wired
// event arrives.
KeepAliveStack::KeepAliveStack(std::shared_ptr<KeepAliveConfig> config, std::shared_ptr<KeepAliveStats> stats)
    : TransportLayer(u"KeepAliveStack", std::move(stats)),
      _config(std::move(config)),
      _lastSent(comm::time::nowSeconds()),
      _lastReceived(_lastSent)
{
}

KeepAliveStack::~KeepAliveStack()
{
    reset();
}

int32 KeepAliveStack::init()
{
    if (!_config || !_stats) return QvError::ePreconditionFailed;
    // The callback holds the layer only weakly, so the posted timer does not keep the layer alive.
    const auto self = std::static_pointer_cast<KeepAliveStack>(_self.lock());
    const comm::types::WeakFunction<KeepAliveStack> callback(self, [](KeepAliveStack& layer) { layer.onTimer(); });
    using comm::schedule::task::FunctionAction;
    std::shared_ptr<FunctionAction> action;
    int32 code = FunctionAction::create(comm::types::ResultFunction([callback] { callback(); }), action);
    if (qvFailed(code)) return code;
    // Seconds are widened to milliseconds: a checkPeriod of 5 gives 5000, so the first tick is at
    // now + 5000 ms and later ticks follow every 5000 ms.
    const int64 periodMs = int64{_config->checkPeriod} * 1000;
    std::shared_ptr<comm::schedule::task::ITimedTask> timer;
    code = comm::schedule::task::makeTimedTask(action, comm::time::nowMilliseconds() + periodMs, periodMs, timer);
    if (qvFailed(code)) return code;
    comm::schedule::task::TaskPoster poster;
    code = poster.post(timer);
    if (qvFailed(code)) return code;
    // The timer is stored only once it is posted, so a failed init leaves nothing for reset to
    // cancel.
    _timer = std::move(timer);
    return QvError::eNoError;
}

void KeepAliveStack::reset()
{
    if (_timer) _timer->cancel();
    _timer.reset();
}

bool KeepAliveStack::isSendDue() const
{
    // Example: a last send at second 100 with a sendPeriod of 10 is due from second 110 on.
    return comm::time::nowSeconds() >= _lastSent + int64{_config->sendPeriod};
}

bool KeepAliveStack::isTimedOut() const
{
    return comm::time::nowSeconds() >= _lastReceived + int64{_config->timeout};
}

void KeepAliveStack::onTimer()
{
    ++_stats->activityChecks;
    // The timeout is checked first, so a silent connection is failed instead of being sent a
    // keep-alive.
    if (isTimedOut()) {
        _failOnce();
        return;
    }
    // This only asks the owner to pull; the keep-alive itself is appended by _pullDown during that
    // pull.
    if (isSendDue()) comm::stack::notifyOutbound(_id);
}

void KeepAliveStack::_failOnce()
{
    // Only a wired event clears _failed, so ticks and pulls after a timeout raise nothing more.
    if (_failed) return;
    _failed = true;
    ++_stats->activityFailures;
    comm::logging::log(3, _tag, u"pull: failed due to a keep-alive failure");
    _raiseError(QvError::eIOError);
}

int32 KeepAliveStack::pull(PacketList& packets)
{
    if (isTimedOut()) {
        _failOnce();
        return QvError::eIOError;
    }
    const std::size_t before = packets.size();
    const int32 code = TransportLayer::pull(packets);
    // Any growth restarts the send clock, whether from data or a keep-alive; a pull that added
    // nothing leaves the clock unchanged.
    if (packets.size() > before) _lastSent = comm::time::nowSeconds();
    return code;
}

void KeepAliveStack::handleInbound(const comm::stack::IStackEvent& event)
{
    if (event.type() == comm::stack::kWiredEvent) {
        // The wired event is consumed here and not passed on; the detach event below is not passed
        // on either.
        _lastSent = _lastReceived = comm::time::nowSeconds();
        _failed = false;
        return;
    }
    if (event.type() == comm::stack::kDetachEvent) {
        reset();
        return;
    }
    TransportLayer::handleInbound(event);
}

int32 KeepAliveStack::_pullDown(PacketList& packets, PacketList& down)
{
    // When data is present, the base sends each packet through _pullDownPacket; a keep-alive is
    // made only for an otherwise empty pull.
    if (_countPackets(packets) > 0) return TransportLayer::_pullDown(packets, down);
    if (!isSendDue()) return QvError::eNoError;
    // This builds an empty packet that carries only a keep-alive-marker header, always in explicit
    // form.
    const KeepAliveHeader keepAlive(KeepAliveHeader::kKeepAliveMarker, true);
    const int32 appended = comm::stack::appendPacket(down, keepAlive);
    if (qvFailed(appended)) return appended;
    ++_stats->keepAlivesSent;
    return QvError::eNoError;
}

int32 KeepAliveStack::_pullDownPacket(const PacketPtr& packet, PacketList& down)
{
    const int32 pushed = packet->pushHeader(KeepAliveHeader(KeepAliveHeader::kDataMarker, _explicitHeader()));
    if (qvFailed(pushed)) {
        comm::logging::logResult(pushed, 3, _tag, u"_pullDown: failed to add an explicit header");
        return pushed;
    }
    down.push_back(packet);
    return QvError::eNoError;
}

int32 KeepAliveStack::_pushUp(PacketList& packets, PacketList& up)
{
    // Every received batch counts as activity, keep-alives included, before the base splits it
    // into packets.
    _lastReceived = comm::time::nowSeconds();
    return TransportLayer::_pushUp(packets, up);
}

int32 KeepAliveStack::_pushUpPacket(const PacketPtr& packet, PacketList& up)
{
    KeepAliveHeader header(KeepAliveHeader::kKeepAliveMarker, _explicitHeader());
    int32 code = packet->peekHeader(header);
    // A header is popped only if it reads and is valid; otherwise the packet keeps those bytes.
    if (!qvFailed(code) && header.isValid()) code = packet->popHeader(header);
    if (qvFailed(code)) {
        comm::logging::logResult(code, 3, _tag, u"_pushUp: failed to deserialize keep-alive header");
        return code;
    }
    // A keep-alive with no payload ends here; a keep-alive marker on a packet with payload goes up
    // like data.
    if (header.marker() == KeepAliveHeader::kKeepAliveMarker && packet->isEmpty()) {
        ++_stats->keepAlivesReceived;
        return QvError::eNoError;
    }
    up.push_back(packet);
    return QvError::eNoError;
}

} // namespace comm::transport::stack
