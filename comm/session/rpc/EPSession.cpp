/*
 * Runs an endpoint's RPC session over a core from the factory, which holds the scheduler, the
 * routing engine and the neighbour manager. open() must come first: it makes the core, adds a
 * local routing peer wrapped as the user peer, starts the resend and statistics timers, and builds
 * the connection monitor. Adding a neighbour joins the user peer to its channels 2 to 5. Requests
 * and responses are pushed through the user peer, and requests with resend parameters stay in
 * _pending until a real reply is pulled, their expiry passes or they are cancelled. runQuantum
 * drives the neighbours, both session timers and then the scheduler.
 */
#include "comm/session/rpc/EPSession.h"

#include <algorithm>
#include <new>

#include "comm/logging/Log.h"
#include "comm/routing/rpc/RoutingChannel.h"
#include "comm/routing/rpc/RoutingPeer.h"
#include "comm/rpcapi/RpcLimits.h"
#include "comm/session/rpc/IRpcNeighbor.h"
#include "comm/transport/GlobalShaping.h"

namespace comm::session::rpc {

namespace rr = comm::routing::rpc;
using comm::logging::log;
using comm::logging::logResult;

namespace {

// The channels of a neighbour: 2 for its requests, 3 to 5 for this endpoint's.
constexpr int32 kServiceChannel = 2;
// Requests of this endpoint may use channels 3 up to kLastChannel.
constexpr int32 kFirstRequestChannel = 3;
constexpr int32 kLastChannel = 5;
// The resend pass runs once per second.
constexpr int64 kResendPassSeconds = 1;
// Statistics are first logged after 300 seconds and then every 3600 seconds.
constexpr int64 kFirstStatisticsSeconds = 300;
constexpr int64 kStatisticsSeconds = 3600;
// A pending request is sent again only with more than this many seconds of its expiry left.
constexpr int64 kLastResendMargin = 1;

// Keeps a failure code and turns any other code into eNoError.
int32 success(int32 code) { return qvFailed(code) ? code : QvError::eNoError; }

// One log line for one channel as seen from one peer: routed, delivered, resubmitted, dropped and
// queued counts, and the average.
void logQueue(const comm::logging::ILogPrefix& tag, int32 neighbourId, int32 peerId, const rr::ChannelKey& key,
              const rr::QueueStats& stats)
{
    log(1, tag,
        u"[neighId=%d peerId=%d chuu=%d:%d] routed=%I64d, delivered=%I64d, resubmitted=%I64d, dropped=%I64d "
        u"queued=%I64d/%f",
        neighbourId, peerId, key.neighbourId, key.channel, stats.routed, stats.delivered, stats.resubmitted,
        stats.dropped, stats.queued, static_cast<double>(stats.average));
}

} // namespace

// A null factory means the process-wide one. The session must be owned by a shared_ptr, because
// open() hands shared_from_this() to the core.
std::shared_ptr<EPSession> EPSession::create(Config config, std::shared_ptr<IEPCoreFactory> factory)
{
    if (!factory) factory = EPCoreFactory::instance();
    return std::shared_ptr<EPSession>(new EPSession(std::move(config), std::move(factory)));
}

EPSession::EPSession(Config config, std::shared_ptr<IEPCoreFactory> factory)
    : _config(std::move(config)), _coreFactory(std::move(factory)), _tag(_config.sessionId, u"RpcEPSession::")
{
    _pending.reserve(8);
}

EPSession::~EPSession()
{
    // close() runs while the core still exists, so neighbours are disconnected and the monitor is
    // detached first. The user peer is released before the core whose engine holds its peer.
    close();
    _userPeer.reset();
    _core.reset();
}

uint16 EPSession::protocolVersion() const
{
    // A configured version of 0 means the process-wide protocol version.
    return _config.protocolVersion != 0 ? _config.protocolVersion : comm::transport::processProtocolVersion();
}

INeighborMgr* EPSession::_neighbors() const { return _core ? _core->getNeighborMgr() : nullptr; }

IRpcNeighbor* EPSession::_findNeighbor(int32 neighbourId) const
{
    INeighborMgr* neighbors = _neighbors();
    return neighbors ? neighbors->find(neighbourId) : nullptr;
}

int32 EPSession::open()
{
    // Open only works once. It fails without a factory or when a core already exists.
    if (!_coreFactory || _core) return QvError::ePreconditionFailed;
    int32 code = _coreFactory->create(_config.sessionId, shared_from_this(), _core);
    if (qvFailed(code)) return code;
    code = _core->init();
    if (qvFailed(code)) return code;

    rr::IRpcEngine* engine = _core->getEngine();
    // The peer gets the engine factory's next id. After ownership moves into the engine, it is
    // found again by that id to get a usable pointer.
    const int32 peerId = _core->getEngineFactory()->nextPeerId();
    std::unique_ptr<rr::RoutingPeer> made;
    code = _core->getEngineFactory()->createPeer(peerId, made);
    if (qvFailed(code)) return code;
    code = engine->addPeer(std::move(made));
    if (qvFailed(code)) return code;
    rr::RoutingPeer* local = nullptr;
    code = engine->findPeer(peerId, local);
    if (qvFailed(code)) return code;
    // Allocation failures in this block answer eNoMemory.
    try {
        _userPeer = std::make_unique<rr::UserPeer>(*local);
        _timers.attach(_core->getScheduler());
        _timers.setPeriod(kResendTimer, kResendPassSeconds);
        _timers.start(kResendTimer);
        _timers.setPeriod(kStatisticsTimer, kFirstStatisticsSeconds);
        _timers.start(kStatisticsTimer);
        // The monitor forwards connection events to the core's neighbour manager until close()
        // detaches it.
        _monitor = std::make_shared<DelegateConnectionMonitor>(_core->neighborMgr());
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
    return QvError::eNoError;
}

int32 EPSession::close()
{
    // Neighbours are disconnected, pending requests are dropped, timers are cleared, and the
    // monitor stops forwarding; this always answers eNoError.
    disconnectAll();
    _pending.clear();
    _timers.clearAll();
    if (_monitor) _monitor->detach();
    return QvError::eNoError;
}

void EPSession::runQuantum()
{
    comm::session::schedule::ISessionScheduler* scheduler = _core ? _core->getScheduler() : nullptr;
    if (scheduler == nullptr) return;
    // Each quantum resets the scheduler, runs the neighbours, then handles the session timers, and
    // only then runs the scheduler's own quantum.
    scheduler->reset();
    const int32 neighbours = _core->runNeighbors();
    if (_timers.hasFired(kResendTimer)) {
        _resendRequests();
        // The timer is re-armed after each pass, so the next pass counts from this one.
        _timers.setPeriod(kResendTimer, kResendPassSeconds);
        _timers.start(kResendTimer);
    }
    if (_timers.hasFired(kStatisticsTimer)) {
        _logStatistics();
        _timers.setPeriod(kStatisticsTimer, kStatisticsSeconds);
        _timers.start(kStatisticsTimer);
    }
    // A neighbour failure is only logged; it does not skip the timer work above.
    if (qvFailed(neighbours)) logResult(neighbours, 3, _tag, u"runQuantum: a quantum of trouble abounds");
    scheduler->runQuantum();
}

int32 EPSession::connect(const ConnectProperties& properties)
{
    // Unusable addresses are rejected before any lookup. An unknown neighbour is added with these
    // properties and then connected.
    if (!properties.addresses.isUsable()) return QvError::ePreconditionFailed;
    const auto neighbourId = static_cast<int32>(properties.neighborId);
    if (_findNeighbor(neighbourId) == nullptr) {
        const int32 added = addNeighbor(neighbourId, properties);
        if (qvFailed(added)) return added;
    }
    return connectNeighbor(neighbourId);
}

int32 EPSession::disconnectAll()
{
    if (INeighborMgr* neighbors = _neighbors()) {
        for (const auto& [id, neighbour] : neighbors->neighbors()) neighbour->disconnect();
    }
    return QvError::eNoError;
}

int32 EPSession::disconnect(int32 neighbourId)
{
    IRpcNeighbor* neighbour = _findNeighbor(neighbourId);
    if (neighbour == nullptr) return QvError::eNotFound;
    neighbour->disconnect();
    return QvError::eNoError;
}

// Builds minimal properties (session id, neighbour id, addresses) and leaves the rest at their
// defaults.
int32 EPSession::addNeighbor(int32 neighbourId, const comm::config::ServerAddresses& addresses)
{
    ConnectProperties properties;
    properties.sessionId = _config.sessionId;
    properties.neighborId = static_cast<uint32>(neighbourId);
    properties.addresses = addresses;
    return addNeighbor(neighbourId, properties);
}

int32 EPSession::addNeighbor(int32 neighbourId, const ConnectProperties& properties)
{
    INeighborMgr* neighbors = _neighbors();
    // Needs an opened session: a neighbour manager and a user peer.
    if (neighbors == nullptr || !_userPeer) return QvError::ePreconditionFailed;
    IRpcNeighbor* added = nullptr;
    int32 code = neighbors->add(neighbourId, properties, &added);
    if (qvFailed(code)) return code;
    // A new neighbour takes the session's current idle timeout.
    added->setIdleTimeout(_idleTimeout);

    rr::IRpcEngine* engine = _core->getEngine();
    rr::RoutingPeer* local = nullptr;
    code = engine->findPeer(_userPeer->getId(), local);
    if (qvFailed(code)) return code;
    // Joins the user peer to channels 2 through 5 of the neighbour. It stops at the first channel
    // that fails and answers that code.
    for (int32 channel = kServiceChannel; channel <= kLastChannel; ++channel) {
        const rr::ChannelKey key{neighbourId, channel};
        rr::RoutingChannel* found = nullptr;
        code = engine->findChannel(key, found);
        if (qvFailed(code)) return code;
        std::shared_ptr<rr::ChannelQueue> queue;
        code = local->join(*found, queue);
        if (qvFailed(code)) return code;
        // The neighbour's requests wait until a service takes them.
        if (channel != kServiceChannel) local->resume(key);
    }
    return QvError::eNoError;
}

int32 EPSession::connectNeighbor(int32 neighbourId)
{
    IRpcNeighbor* neighbour = _findNeighbor(neighbourId);
    if (neighbour == nullptr) return QvError::eNotFound;
    return success(neighbour->connect());
}

int32 EPSession::removeNeighbor(int32 neighbourId)
{
    INeighborMgr* neighbors = _neighbors();
    // Without a neighbour manager there is nothing to remove, and the call succeeds.
    if (neighbors == nullptr) return QvError::eNoError;
    // The local peer lets go of the neighbour's channels before they go with it,
    // so that the same id can be added again.
    rr::RoutingPeer* local = nullptr;
    if (_userPeer && _core->getEngine()->findPeer(_userPeer->getId(), local) == QvError::eNoError) {
        for (int32 channel = kServiceChannel; channel <= kLastChannel; ++channel)
            local->leaveByKey({neighbourId, channel});
    }
    // The manager's answer is not used; the call answers eNoError either way.
    neighbors->remove(neighbourId);
    return QvError::eNoError;
}

int32 EPSession::getNeighborStatus(int32 neighbourId, int32 flags, int32& status, int32& result)
{
    IRpcNeighbor* neighbour = _findNeighbor(neighbourId);
    if (neighbour == nullptr) return QvError::eNotFound;
    status = neighbour->getStatus(flags);
    // Connected and idle-closed both report eNoError as their result; any other status reports the
    // neighbour's last failure.
    result = status == kStatusConnected || status == kStatusIdleClosed ? QvError::eNoError
                                                                        : neighbour->getLastFailure();
    return QvError::eNoError;
}

int32 EPSession::getNeighborName(int32 neighbourId, QvString& out)
{
    IRpcNeighbor* neighbour = _findNeighbor(neighbourId);
    if (neighbour == nullptr) return QvError::eNotFound;
    out = neighbour->getTicketName();
    return QvError::eNoError;
}

int32 EPSession::associateService(int32 neighbourId)
{
    IRpcNeighbor* neighbour = _findNeighbor(neighbourId);
    if (neighbour == nullptr || !_userPeer) return QvError::eNotFound;
    neighbour->setInUse();
    // Resuming channel 2 lets the neighbour's requests through, and an idle-closed connection is
    // reconnected.
    _userPeer->resume({neighbourId, kServiceChannel});
    return _activateConnection(*neighbour);
}

int32 EPSession::dissociateService(int32 neighbourId)
{
    IRpcNeighbor* neighbour = _findNeighbor(neighbourId);
    if (neighbour == nullptr || !_userPeer) return QvError::eNotFound;
    neighbour->clearInUse();
    // clearInUse restarts the neighbour's idle countdown, and channel 2 is suspended again.
    return _userPeer->suspend({neighbourId, kServiceChannel});
}

int32 EPSession::_activateConnection(IRpcNeighbor& neighbour)
{
    // Only an idle-closed neighbour is reconnected; any other status succeeds without a call.
    if (neighbour.getStatus(0) != kStatusIdleClosed) return QvError::eNoError;
    log(1, _tag, u"_activateConnection: activating idle connection of neighbor %d with connectivity %d",
        neighbour.getId(), neighbour.getConnectivity());
    return success(neighbour.connect());
}

int32 EPSession::_send(const rr::ChannelKey& key, const rr::RpcMessagePtr& message)
{
    IRpcNeighbor* neighbour = _findNeighbor(key.neighbourId);
    if (neighbour == nullptr || !_userPeer) return QvError::eNotFound;
    // Only channels at or above the activation channel refresh the idle timer. The push goes ahead
    // whatever the activation answers.
    if (key.channel >= _activationChannel) {
        // A send re-arms the idle timer; a connection that went idle comes back.
        neighbour->setIdleTimeout(_idleTimeout);
        _activateConnection(*neighbour);
    }
    return _userPeer->push(key, message);
}

int32 EPSession::pushRequest(const rr::ChannelKey& key, const rr::RpcMessagePtr& request,
                             const ResendParameters& resend)
{
    // Requests are accepted only on channels 3 to 5.
    if (!request || request->getType() != rr::kRequestMessage || key.channel < kFirstRequestChannel ||
        key.channel > kLastChannel)
        return QvError::eVerifyFailed;
    // With both intervals 0 the request is sent once and not tracked.
    if (resend.initialInterval != 0 || resend.maximumInterval != 0) {
        auto pending = std::make_unique<PendingRequest>();
        pending->key = key;
        pending->request = request;
        pending->initialInterval = resend.initialInterval;
        pending->maximumInterval = resend.maximumInterval;
        // Each attempt carries its own timeout; the header's is the expiry.
        const int32 expiry = request->header().getTimeout();
        if (expiry != 0) pending->timers.setPeriod(PendingRequest::kExpiry, expiry);
        // The first attempt uses the smaller of expiry and initial interval. With expiry 10 and
        // initial 4 it uses 4; with expiry 3 it uses 3; with no expiry it uses 4.
        const int32 first = expiry != 0 && expiry < resend.initialInterval ? expiry : resend.initialInterval;
        request->header().setTimeout(first);
        pending->timers.setPeriod(PendingRequest::kResend, first);
        // Entries are keyed by message id, so a repeated id replaces the earlier entry.
        _pending[request->getMessageId()] = std::move(pending);
    }
    const int32 code = _send(key, request);
    // A failed first send leaves the entry in _pending, so the resend pass tries it again.
    if (qvFailed(code)) {
        logResult(code, 3, _tag, u"pushRequest: failed to push message %d on channel %d:%d", request->getMessageId(),
                  key.neighbourId, key.channel);
        return code;
    }
    return QvError::eNoError;
}

void EPSession::cancelRequest(int32 messageId)
{
    const auto found = _pending.find(messageId);
    // An unknown or already answered id is ignored.
    if (found == _pending.end()) return;
    // Copies still queued in the engine are shed as resubmitted.
    found->second->request->touch();
    _pending.erase(found);
}

int32 EPSession::pushResponse(const rr::ChannelKey& key, const rr::RpcMessagePtr& response)
{
    // Replies go out only on channel 2, the neighbour's request channel.
    if (!response || response->getType() != rr::kReplyMessage || key.channel != kServiceChannel)
        return QvError::eVerifyFailed;
    const int32 code = _send(key, response);
    if (qvFailed(code)) {
        logResult(code, 3, _tag, u"pushResponse: failed to push message %d on channel %d:%d",
                  response->getMessageId(), key.neighbourId, key.channel);
        return code;
    }
    return QvError::eNoError;
}

int32 EPSession::pullMessages(const rr::ChannelKey& key, rr::RpcMessageList& out)
{
    if (!_userPeer) return QvError::ePreconditionFailed;
    rr::RpcMessageList pulled;
    const int32 code = _userPeer->pullAll(key, pulled);
    // A pull failure is logged, but whatever was pulled is still sorted and the failure code is
    // returned.
    if (qvFailed(code))
        logResult(code, 3, _tag, u"pullMessages: encountered an error pulling on channel %d:%d", key.neighbourId,
                  key.channel);
    for (const rr::RpcMessagePtr& message : pulled) {
        switch (message->getType()) {
        case rr::kRequestMessage: out.push_back(message); break;
        case rr::kReplyMessage: {
            const int32 rpcError = static_cast<const rr::RpcReply&>(*message).kindHeader().rpcError.getCode();
            // A placeholder carries no answer: the request stays and is sent again.
            if (comm::rpcapi::rpcStatusClass(rpcError) == comm::rpcapi::kNoAnswer) break;
            // A real answer ends the tracking of its request.
            _pending.erase(message->getMessageId());
            out.push_back(message);
            break;
        }
        default:
            // Messages of any other type are logged and dropped.
            log(2, _tag, u"pullMessages: received an invalid message %d with type %d", message->getMessageId(),
                message->getType());
            break;
        }
    }
    return code;
}

int32 EPSession::setChannelPriority(int32 channel, int32 value)
{
    // Sets the channel at which sends reactivate a connection, and the idle timeout, which is
    // applied to every current neighbour as well.
    _activationChannel = channel;
    _idleTimeout = value;
    if (INeighborMgr* neighbors = _neighbors()) {
        for (const auto& [id, neighbour] : neighbors->neighbors()) neighbour->setIdleTimeout(value);
    }
    return QvError::eNoError;
}

void EPSession::addListener(const std::shared_ptr<Listener>& listener)
{
    // Before open() there is no user peer, so the listener is not kept.
    if (_userPeer) _userPeer->addListener(listener);
}

void EPSession::_resendRequests()
{
    for (auto entry = _pending.begin(); entry != _pending.end();) {
        PendingRequest& pending = *entry->second;
        // The expiry has passed, so the entry is dropped without a last attempt.
        if (pending.timers.hasFired(PendingRequest::kExpiry)) {
            // Given up silently: queued copies age out by their own timeout.
            entry = _pending.erase(entry);
            continue;
        }
        const bool expires = pending.timers.isArmed(PendingRequest::kExpiry);
        const int64 left = expires ? pending.timers.remaining(PendingRequest::kExpiry) : 0;
        // A resend needs a fired resend timer and, when an expiry is set, more than 1 second left.
        if (pending.timers.hasFired(PendingRequest::kResend) && (!expires || left > kLastResendMargin)) {
            // The timeout doubles, capped by the maximum interval and by the time left. From 4
            // with a maximum of 30 and 10 seconds left it becomes 8; from 8 with 5 seconds left it
            // becomes 5.
            int64 timeout = std::min<int64>(2 * int64{pending.request->header().getTimeout()}, pending.maximumInterval);
            if (expires) timeout = std::min(timeout, left);
            pending.request->header().setTimeout(static_cast<int32>(timeout));
            pending.request->touch();
            // The new timeout is set before the send, so a failed send still waits the full new
            // period.
            pending.timers.setPeriod(PendingRequest::kResend, timeout);
            const int32 code = _send(pending.key, pending.request);
            if (qvFailed(code))
                logResult(code, 2, _tag, u"_resendRequests: failed to resend request %d on channel %d:%d",
                          pending.request->getMessageId(), pending.key.neighbourId, pending.key.channel);
        }
        // The entry stays even when the send failed.
        ++entry;
    }
}

void EPSession::_logStatistics()
{
    INeighborMgr* neighbors = _neighbors();
    if (neighbors == nullptr || !_userPeer) return;
    rr::IRpcEngine* engine = _core->getEngine();
    for (const auto& [id, neighbour] : neighbors->neighbors()) {
        for (int32 channel = kServiceChannel; channel <= kLastChannel; ++channel) {
            const rr::ChannelKey key{id, channel};
            rr::QueueStats local;
            _userPeer->getStats(key, local);
            logQueue(_tag, id, _userPeer->getId(), key, local);
            // The neighbour's connection id is looked up as a peer id in the engine. If no such
            // peer is found, default-valued stats are logged for that side.
            const int32 peerId = neighbour->getConnectionId();
            rr::QueueStats theirs;
            rr::RoutingPeer* peer = nullptr;
            if (engine->findPeer(peerId, peer) == QvError::eNoError) peer->getStats(key, theirs);
            logQueue(_tag, id, peerId, key, theirs);
        }
    }
}

} // namespace comm::session::rpc
