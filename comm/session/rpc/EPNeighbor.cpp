/*
 * Runs one gateway neighbour's connection states. From disconnected or failed it goes to
 * connecting through the peer controller, then to connected when the answer succeeds, to refused
 * on a security refusal, or back to failed. Two session timers drive it: the idle timer closes an
 * unused connection, and the reconnect timer restarts a join after a failure. runQuantum polls
 * both timers. Each transition also sets the held connect status that getStatus reports.
 */
#include "comm/session/rpc/EPNeighbor.h"

#include <string>

#include "comm/logging/Log.h"
#include "comm/session/rpc/IEPSession.h"
#include "comm/session/rpc/IEPSessionCore.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/NewCrypto/QvRng.h"

namespace comm::session::rpc {

namespace {

// Three hold times in milliseconds, one per held status, given to the status holder.
constexpr std::array<int32, comm::transport::rpc::ConnectStatus::kHeldStatuses> kHoldMilliseconds = {5000, 5000,
                                                                                                       15000};
constexpr uint32 kJoinFlags = 5;

QvString neighborTag(int32 id)
{
    return QvString(("rpc::EPNeighbor[" + std::to_string(id) + "]::").c_str());
}

// Prefers the id of the core's session; without a core or session it uses the one in the
// properties.
int64 sessionIdOf(IEPSessionCore* core, const ConnectProperties& properties)
{
    const std::shared_ptr<IEPSession> session = core ? core->getSession() : nullptr;
    return session ? session->sessionId() : properties.sessionId;
}

} // namespace

// _tag is built from _sessionIdValue, which works because that member is declared, and so
// initialised, before _tag.
EPNeighbor::EPNeighbor(int32 neighborId, const ConnectProperties& properties, IEPSessionCore* core,
                       std::unique_ptr<IPeerController> controller)
    : _id(neighborId),
      _core(core),
      _controller(std::move(controller)),
      _addresses(properties.addresses),
      _status(kHoldMilliseconds, kStatusDisconnected),
      _sessionIdValue(sessionIdOf(core, properties)),
      _tag(_sessionIdValue, neighborTag(neighborId))
{
}

EPNeighbor::~EPNeighbor()
{
    _timers.clearAll();
}

int32 EPNeighbor::init()
{
    // Checks run in this order: addresses, then controller, then the random generator.
    if (!_addresses.isUsable()) return QvError::ePreconditionFailed;
    if (!_controller) return QvError::eVerifyFailed;
    std::shared_ptr<QvRng> rng;
    QvResult made = QvRng::create(rng);
    if (qvFailed(made.getCode())) return made.getCode();
    // The random bytes go into a local store and are copied to _ticket only when all 16 were
    // obtained, so a failure leaves the old ticket.
    QvMemStore ticket(kTicketSize);
    QvMemWriter writer(ticket);
    made = rng->getBytes(kTicketSize, writer);
    if (qvFailed(made.getCode())) return made.getCode();
    _ticket = ticket;
    // Without a core the timers are not attached to any scheduler.
    if (_core) _timers.attach(_core->getScheduler());
    return QvError::eNoError;
}

int64 EPNeighbor::_sessionId() const
{
    return _sessionIdValue;
}

ConnectProperties EPNeighbor::_fillRequest() const
{
    ConnectProperties request;
    // After a failure the neighbour rejoins with its stored ticket; otherwise it sends a plain
    // join.
    request.method = _connectivity == kFailed ? kBinaryRejoin : kBinaryJoin;
    request.protocolVersion = kCurrentJoinVersion;
    request.secure = 1;
    request.ticket = _ticket;
    request.neighborId = static_cast<uint32>(_id);
    request.addresses = _addresses;
    request.sessionId = _sessionId();
    request.joinFlags = kJoinFlags;
    request.ticketName = _ticketName;
    return request;
}

int32 EPNeighbor::connect()
{
    if (_connectivity != kDisconnected && _connectivity != kFailed) return QvError::ePreconditionFailed;
    const int32 code = _connect(_fillRequest());
    if (qvFailed(code)) {
        // disconnect() returns the state to disconnected, so a later connect() is accepted again.
        disconnect();
        return code;
    }
    return QvError::eNoError;
}

int32 EPNeighbor::_connect(const ConnectProperties& request)
{
    logging::log(1, _tag, u"_connect: connecting to the remote host [%s(%s):%s]",
                 config::ServerAddresses::listText(_addresses.ips).getText(),
                 config::ServerAddresses::listText(_addresses.names).getText(), _addresses.portsText().getText());
    int32 code = QvError::eBadStatus;
    if (_connectivity == kDisconnected || _connectivity == kFailed) {
        // The status is reset to disconnected before the controller is asked, and the state
        // becomes connecting only if that call succeeds. Any other state answers eBadStatus.
        _status.set(kStatusDisconnected);
        code = _controller->connect(request);
        if (!qvFailed(code)) {
            _connectivity = kConnecting;
            return QvError::eNoError;
        }
    }
    logging::logResult(code, 3, _tag, u"_connect: failed to initiate connect, current connectivity=%d and status=%d",
                       _connectivity, getStatus(0));
    return code;
}

int32 EPNeighbor::handleConnect(int32 connectionId, const ConnectResponse& response)
{
    if (_connectivity != kConnecting) return QvError::ePreconditionFailed;
    // An answer for an older connection id is turned away without changing state.
    if (connectionId != getConnectionId()) return QvError::eVerifyFailed;
    // The gateway's result is checked first. A success then still has to wire up through
    // _handleConnect, and either failure falls into the handling below.
    int32 result = response.resultCode;
    if (!qvFailed(result)) {
        result = _handleConnect(response);
        if (!qvFailed(result)) return QvError::eNoError;
    }
    _lastFailure = result;
    // Refused is final. disconnect() and closeIdle() then do nothing, and connect() answers 2021
    // because the state is neither disconnected nor failed.
    if (result == kRefusedJoin || result == kRefusedJoinToo) {
        _connectivity = kRefused;
        _disconnect(kStatusRefused);
    } else {
        // Any other failure is treated like a lost connection: the state becomes failed and a
        // reconnect is scheduled.
        handleDisconnect(getConnectionId());
    }
    logging::logResult(result, 3, _tag,
                       u"handleConnect: failed to complete connect, current connectivity=%d and status=%d",
                       _connectivity, getStatus(0));
    return result;
}

int32 EPNeighbor::_handleConnect(const ConnectResponse& response)
{
    const int32 code = _controller->completeConnect();
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"_handleConnect: failed to wireup stack");
        return code;
    }
    // Only method 1 answers carry a ticket, so a rejoin keeps the stored one; the ticket name is
    // taken either way.
    if (response.method == kBinaryJoin) _ticket = response.ticket;
    _ticketName = response.ticketName;
    _status.set(kStatusConnected);
    _connectivity = kConnected;
    // The idle timer restarts from the idle timeout (it is cleared when that timeout is 0). The
    // reconnect timer is cleared, and the backoff resets so the next failure waits 2 seconds
    // again.
    _arm(kIdleTimer, _idleTimeout);
    _arm(kReconnectTimer, 0);
    _reconnectDelay = 0;
    logging::log(1, _tag, u"handleConnect: successfully connected to the remote host");
    return QvError::eNoError;
}

int32 EPNeighbor::handleDisconnect(int32 connectionId)
{
    if (_connectivity != kConnecting && _connectivity != kConnected) return QvError::ePreconditionFailed;
    if (connectionId != getConnectionId()) return QvError::eVerifyFailed;
    // The state is set to failed before _disconnect, which then keeps the idle timer. _disconnect
    // clears the reconnect timer, so it must be armed only after that call.
    _connectivity = kFailed;
    _disconnect(kStatusDisconnected);
    if (_reconnectDelay == 0) {
        _reconnectDelay = kFirstReconnectDelay;
    } else {
        // The delay doubles from 2 up to the cap: 2, 4, 8, 16, then 32 is cut to 30, and it stays
        // at 30.
        _reconnectDelay = _reconnectDelay * 2 <= kMaxReconnectDelay ? _reconnectDelay * 2 : kMaxReconnectDelay;
    }
    _arm(kReconnectTimer, _reconnectDelay);
    return QvError::eNoError;
}

void EPNeighbor::_disconnect(int32 status)
{
    if (_controller) _controller->disconnect();
    _status.set(status);
    // A failed neighbour keeps its idle timer; every other state clears it.
    if (_connectivity != kFailed) _arm(kIdleTimer, 0);
    _arm(kReconnectTimer, 0);
    logging::log(1, _tag, u"_disconnect: disconnecting from the remote host, current connectivity=%d and status=%d",
                 _connectivity, getStatus(0));
}

void EPNeighbor::disconnect()
{
    // A refused neighbour keeps its refused state and status.
    if (_connectivity == kRefused) return;
    _connectivity = kDisconnected;
    _disconnect(kStatusDisconnected);
}

void EPNeighbor::closeIdle()
{
    if (_connectivity == kRefused) return;
    _connectivity = kDisconnected;
    _disconnect(kStatusIdleClosed);
}

void EPNeighbor::clearInUse()
{
    _inUse = false;
    // Leaving use restarts the idle countdown from the current timeout.
    _arm(kIdleTimer, _idleTimeout);
}

void EPNeighbor::setIdleTimeout(int32 seconds)
{
    _arm(kIdleTimer, seconds);
    _idleTimeout = seconds;
}

int32 EPNeighbor::getStatus(int32 flags) const
{
    // With flags 0 the current status is returned. Otherwise the previous one is returned until
    // the hold time of the current status has elapsed.
    if (flags == 0 || _status.holdElapsed()) return _status.current();
    return _status.previous();
}

int32 EPNeighbor::runQuantum()
{
    // The idle check comes first. An expired connection is closed, and the quantum ends without
    // checking the reconnect timer.
    if (isIdleExpired()) {
        closeIdle();
        return QvError::eNoError;
    }
    if (isReconnectDue() && (_connectivity == kDisconnected || _connectivity == kFailed)) {
        const int32 code = connect();
        if (qvFailed(code)) {
            logging::logResult(code, 3, _tag, u"runQuantum: error in reconnecting neighbor");
            return code;
        }
    }
    return QvError::eNoError;
}

void EPNeighbor::_arm(std::size_t timer, int32 seconds)
{
    // A nonzero value sets the period in seconds; 0 clears it. The timer is started in both cases,
    // so a nonzero period counts from now.
    if (seconds == 0) {
        _timers.clear(timer);
    } else {
        _timers.setPeriod(timer, seconds);
    }
    _timers.start(timer);
}

} // namespace comm::session::rpc
