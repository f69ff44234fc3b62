/*
 * Drives one RPC session for the adaptor agent. Associate, connect and post calls go to the
 * session, and messages the session reports ready are pulled per channel and handed to the adaptor
 * agent as requests or responses. start subscribes to the session's notifications and posts a
 * periodic monitor that passes on connection status and service names; stop cancels both posted
 * actions and drops the session. A notification is delivered inside notify when _deliversAtOnce
 * allows it; otherwise its channel is kept in _pendingChannels for one posted delivery action.
 * Most entry points answer the state's error unless running.
 */
#include "comm/rpcapi/agent/SessionAgent.h"

#include <new>

#include "comm/logging/Log.h"
#include "comm/rpcapi/ApiMessages.h"
#include "comm/rpcapi/ClientAdaptor.h"
#include "comm/rpcapi/INeighborObject.h"
#include "comm/rpcapi/RpcLimits.h"
#include "comm/rpcapi/agent/ServicesWarden.h"
#include "comm/schedule/service/TaskPoster.h"
#include "comm/schedule/task/ITimedTask.h"

namespace comm::rpcapi::agent {

using comm::logging::log;
using comm::logging::logResult;
using comm::routing::rpc::ChannelKey;
using comm::routing::rpc::RpcMessagePtr;
using comm::session::rpc::ResendParameters;

namespace {

constexpr int64 kMonitorPeriodMs = 250;
// Channel 2 carries the neighbour's requests and this endpoint's answers.
constexpr int32 kServiceChannel = 2;
// Channels 3 to 5 carry this endpoint's calls and their answers.
constexpr int32 kFirstCallChannel = 3;
constexpr int32 kLastCallChannel = 5;
// The status reported when the session cannot tell.
constexpr int32 kUnknownStatus = 3;

// Without a session in the context the id is 0.
int64 sessionIdOf(const SessionAgent::Context& context) { return context.second ? context.second->getId() : 0; }

void keepFirstFailure(int32& kept, int32 code)
{
    // Only the first failure is kept: with kept eNoError, failures A then B leave A.
    if (qvSucceeded(kept) && qvFailed(code)) kept = code;
}

} // namespace

int32 SessionAgent::channelOfClass(int32 priorityClass)
{
    // Class 0 gives channel 3 and class 2 gives channel 5; any other class gives 0.
    return priorityClass >= 0 && priorityClass <= 2 ? 3 + priorityClass : 0;
}

ResendParameters SessionAgent::resendOfMode(int32 deliveryMode)
{
    // Modes other than 1 and 2, negative ones included, get the default pair.
    switch (deliveryMode) {
    case 1: return {20, 120};
    case 2: return {0, 0};
    default: return {10, 100};
    }
}

SessionAgent::SessionAgent(Context context)
    : _context(std::move(context)),
      _sessionId(sessionIdOf(_context)),
      _adaptorAgent(_sessionId),
      _tag(_sessionId, u"RpcSessionAgent::")
{
    // _runDelivery swaps in a set also reserved for eight, so the pending set keeps that room
    // after each swap.
    _pendingChannels.reserve(8);
}

SessionAgent::~SessionAgent() { shutdown(); }

int32 SessionAgent::getNeighborStatus(int32 neighbourId, int32 flags)
{
    // Before start or after stop there is no session and the status is kUnknownStatus.
    if (!_session) return kUnknownStatus;
    int32 status = kUnknownStatus;
    int32 result = QvError::eNoError;
    // Only the status is used; the result and the call's own return are ignored.
    _session->getNeighborStatus(neighbourId, flags, status, result);
    return status;
}

int32 SessionAgent::associateNeighbor(INeighborObject* neighbour)
{
    if (neighbour == nullptr) return QvError::eNullPointer;
    int32 code = _state.checkRunning();
    if (code != QvError::eNoError) return code;
    int32 id = 0;
    code = neighbour->getId(id);
    if (qvFailed(code)) return code;
    // The adaptor agent takes the neighbour before the session does.
    code = _adaptorAgent.addNeighbor(neighbour);
    if (code != QvError::eNoError) return code;
    code = _session->addNeighbor(id, neighbour->getAddresses());
    // Any success code is answered as eNoError.
    return qvFailed(code) ? code : QvError::eNoError;
}

int32 SessionAgent::associateService(comm::rpc::ServiceAdaptor* service)
{
    if (service == nullptr) return QvError::eNullPointer;
    int32 code = _state.checkRunning();
    if (code != QvError::eNoError) return code;
    int32 id = 0;
    code = service->getNeighborId(id);
    if (qvFailed(code)) return code;
    code = _adaptorAgent.addService(service);
    if (code != QvError::eNoError) return code;
    code = _session->associateService(id);
    return qvFailed(code) ? code : QvError::eNoError;
}

int32 SessionAgent::dissociateNeighbor(int32 neighbourId)
{
    // Also works after stop: without a session only the adaptor agent forgets the neighbour.
    const int32 code = _session ? _session->removeNeighbor(neighbourId) : QvError::eNoError;
    if (qvFailed(code))
        logResult(code, 3, _tag, u"dissociateNeighbor: failed to dissociate neighbor %d cleanly", neighbourId);
    _adaptorAgent.removeNeighbor(neighbourId);
    return qvFailed(code) ? code : QvError::eNoError;
}

int32 SessionAgent::dissociateClient(int32 neighbourId, int32 clientId)
{
    // Always succeeds; the session is not told.
    _adaptorAgent.removeClient(neighbourId, clientId);
    return QvError::eNoError;
}

int32 SessionAgent::dissociateService(int32 neighbourId)
{
    const int32 code = _session ? _session->dissociateService(neighbourId) : QvError::eNoError;
    if (qvFailed(code))
        logResult(code, 3, _tag, u"dissociateService: failed to dissociate service on neighbor %d cleanly",
                  neighbourId);
    _adaptorAgent.removeService(neighbourId);
    return qvFailed(code) ? code : QvError::eNoError;
}

int32 SessionAgent::connectNeighbor(int32 neighbourId)
{
    const int32 running = _state.checkRunning();
    if (running != QvError::eNoError) return running;
    const int32 code = _session->connectNeighbor(neighbourId);
    return qvFailed(code) ? code : QvError::eNoError;
}

int32 SessionAgent::disconnectNeighbor(int32 neighbourId)
{
    const int32 running = _state.checkRunning();
    if (running != QvError::eNoError) return running;
    const int32 code = _session->disconnect(neighbourId);
    return qvFailed(code) ? code : QvError::eNoError;
}

int32 SessionAgent::setChannelPriority(int32 priorityClass, int32 value)
{
    const int32 running = _state.checkRunning();
    if (running != QvError::eNoError) return running;
    const int32 code = _session->setChannelPriority(channelOfClass(priorityClass), value);
    return qvFailed(code) ? code : QvError::eNoError;
}

int32 SessionAgent::postRequest(ClientAdaptor* client, const RpcCallRequestPtr& request)
{
    if (client == nullptr || !request) return QvError::eNullPointer;
    int32 code = _state.checkRunning();
    if (code != QvError::eNoError) return code;

    // The counter wraps around; 0 is no request id.
    _requestCounter = static_cast<int32>(static_cast<uint32>(_requestCounter) + 1);
    const int32 requestId = _requestCounter == 0 ? 1 : _requestCounter;
    std::shared_ptr<comm::routing::rpc::RpcRequest> message;
    try {
        message = std::make_shared<comm::routing::rpc::RpcRequest>(requestId, request->service(), request->procedure(),
                                                                   request->timeout(), request->params().get(),
                                                                   request->extra().get());
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
    // The low byte of the session kind becomes the priority that postResponse later compares with
    // 2.
    message->setPriority(static_cast<uint8>(_session->getKind() & 0xFF));
    // The request is registered with the adaptor agent before the session gets it.
    code = _adaptorAgent.registerRequest(client, requestId, message);
    if (code != QvError::eNoError) return code;
    int32 neighbourId = 0;
    code = client->getNeighborId(neighbourId);
    if (qvFailed(code)) return code;
    // The channel comes from the priority class, the resend pair from the delivery mode.
    code = _session->pushRequest({neighbourId, channelOfClass(request->priorityClass())}, message,
                                 resendOfMode(request->deliveryMode()));
    return qvFailed(code) ? code : QvError::eNoError;
}

int32 SessionAgent::cancelRequest(int32 neighbourId, int32 clientId)
{
    int32 requestId = 0;
    // When no request is found the id stays 0 and the session is not asked to cancel.
    _adaptorAgent.takeRequest(neighbourId, clientId, requestId);
    if (_session && requestId != 0) _session->cancelRequest(requestId);
    return QvError::eNoError;
}

int32 SessionAgent::postResponse(const RpcResponsePtr& response, const RequestContext& context)
{
    // Only a request message can be answered; anything else gives eVerifyFailed.
    if (!context.request || !response || context.request->getType() != comm::routing::rpc::kRequestMessage)
        return QvError::eVerifyFailed;
    int32 code = _state.checkRunning();
    if (code != QvError::eNoError) return code;

    const auto& request = static_cast<const comm::routing::rpc::RpcRequest&>(*context.request);
    RpcMessagePtr reply;
    // An answered call becomes a full reply when its priority is above 2, else an API reply; any
    // other status goes back as a bare reply carrying that status.
    if (rpcStatusClass(response->transportStatus().getCode()) == kCallAnswered) {
        code = request.getPriority() > 2 ? comm::routing::rpc::makeFullReply(request, *response, reply)
                                         : comm::routing::rpc::makeApiReply(request, *response, reply);
    } else {
        try {
            reply = std::make_shared<comm::routing::rpc::RpcReply>(request, response->transportStatus());
        } catch (const std::bad_alloc&) {
            code = QvError::eNoMemory;
        }
    }
    // A missing reply with a success code is answered eNoMemory.
    if (!reply) return qvFailed(code) ? code : QvError::eNoMemory;

    code = _session->pushResponse(context.key, reply);
    if (qvFailed(code)) {
        logResult(code, 3, _tag, u"postResponse: failed to post response for request %d on channel %d:%d",
                  request.getMessageId(), context.key.neighbourId, context.key.channel);
        return code;
    }
    return QvError::eNoError;
}

void SessionAgent::notify(int64, const long long* payload)
{
    if (payload == nullptr) return;
    // The payload is read as a channel key.
    const ChannelKey key = ChannelKey::ofPayload(*payload);
    if (_deliversAtOnce(key)) {
        _deliverMessages(key);
        return;
    }
    // A set, so several notifications for one channel before delivery pull it once.
    _pendingChannels.insert(key);
    // At most one delivery action is outstanding; after stop the context is empty and keys only
    // collect.
    if (_deliveryAction || !_context.first || !_context.second) return;
    std::shared_ptr<comm::schedule::task::FunctionAction> action;
    // The action captures this; stop cancels it before the context is dropped.
    int32 code = comm::schedule::task::FunctionAction::create([this] { return _runDelivery(); }, action);
    if (code == QvError::eNoError) {
        _deliveryAction = action;
        // Posted with no delay and period 0, unlike the monitor's 250 ms.
        code = _post(action, 0);
    }
    if (code != QvError::eNoError) {
        // On failure the action is dropped so the next notification tries again; the key stays
        // pending.
        _deliveryAction.reset();
        logResult(code, 3, _tag, u"handleNotify: failed to schedule delivery task");
    }
}

int32 SessionAgent::_post(const std::shared_ptr<comm::schedule::task::FunctionAction>& action, int64 periodMs)
{
    comm::schedule::task::TaskPoster poster(_context.first);
    return comm::schedule::task::postTimedTask(poster, action, 0, periodMs,
                                               comm::schedule::task::ITimedTask::kFixedDelay);
}

bool SessionAgent::_deliversAtOnce(const ChannelKey& key) const
{
    // The application thread hands answers over from the io pass that read
    // them: delivered here, the caller wakes before that pass pulls, encrypts
    // and sends what leaves next (the answer's acknowledgement among it), one
    // pass earlier than the delivery action would run. Requests, and
    // notifications on threads that entered under a warden, wait for the
    // action as before.
    return key.channel >= kFirstCallChannel && key.channel <= kLastCallChannel &&
           !ServicesWarden::enteredOnThisThread() && _state.checkRunning() == QvError::eNoError;
}

int32 SessionAgent::_runDelivery()
{
    // After stop the action does nothing and the pending keys stay.
    if (_state.checkRunning() != QvError::eNoError) return QvError::eNoError;
    // Cleared first, so a notification during delivery posts a fresh action.
    _deliveryAction.reset();
    if (_pendingChannels.empty()) return QvError::eNoError;
    // Deliveries may notify again: the set is taken before it is walked.
    std::unordered_set<ChannelKey, comm::routing::rpc::ChannelKeyHash> channels;
    channels.reserve(8);
    channels.swap(_pendingChannels);
    for (const ChannelKey& key : channels) _deliverMessages(key);
    return QvError::eNoError;
}

int32 SessionAgent::_deliverMessages(const ChannelKey& key)
{
    comm::routing::rpc::RpcMessageList messages;
    // Messages pulled before a failed pull are still delivered; the pull's failure comes first in
    // the result.
    int32 result = _session->pullMessages(key, messages);
    for (const RpcMessagePtr& message : messages) {
        int32 code = QvError::eNoError;
        switch (message->getType()) {
        case comm::routing::rpc::kRequestMessage: code = _deliverRequest(key, message); break;
        case comm::routing::rpc::kReplyMessage: code = _deliverResponse(key, message); break;
        // An unknown type is logged but not counted as a failure.
        default:
            log(2, _tag, u"_deliverMessages: received a message %d with an invalid type %d", message->getMessageId(),
                message->getType());
            break;
        }
        keepFirstFailure(result, code);
    }
    if (qvFailed(result))
        logResult(result, 3, _tag,
                  u"_deliverMessages: encountered one or more errors delivering messages on channel %d:%d",
                  key.neighbourId, key.channel);
    return result;
}

int32 SessionAgent::_deliverRequest(const ChannelKey& key, const RpcMessagePtr& message)
{
    RpcCallRequestPtr request;
    const int32 made = comm::routing::rpc::makeApiRequest(*message, request);
    // A conversion that succeeds without a request returns eNoError and delivers nothing.
    if (made != QvError::eNoError || !request) return made;
    // Requests come only on the service channel; any other gives eBadProtocol.
    if (key.channel != kServiceChannel) {
        log(2, _tag, u"_deliverRequest: received an incoming request %d over an invalid channel %d",
            message->getMessageId(), key.channel);
        return QvError::eBadProtocol;
    }
    return _adaptorAgent.deliverRequest(request, RequestContext{key, message});
}

int32 SessionAgent::_deliverResponse(const ChannelKey& key, const RpcMessagePtr& message)
{
    RpcResponsePtr response;
    const int32 made = comm::routing::rpc::makeApiResponse(*message, response);
    if (made != QvError::eNoError || !response) return made;
    // Answers come only on the call channels 3 to 5.
    if (key.channel < kFirstCallChannel || key.channel > kLastCallChannel) {
        log(2, _tag, u"_deliverResponse: received an incoming response %d over an invalid channel %d",
            message->getMessageId(), key.channel);
        return QvError::eBadProtocol;
    }
    // The adaptor agent looks the response up by the message's id.
    return _adaptorAgent.deliverResponse(message->getMessageId(), response);
}

int32 SessionAgent::_manageConnections()
{
    // Does nothing while not running.
    if (_state.checkRunning() != QvError::eNoError) return QvError::eNoError;
    std::vector<int32> neighbours;
    _adaptorAgent.listNeighbors(neighbours);
    int32 kept = QvError::eNoError;
    for (const int32 id : neighbours) {
        int32 status = kUnknownStatus;
        int32 result = QvError::eNoError;
        int32 code = _session->getNeighborStatus(id, 0, status, result);
        // The status is passed on only when the query succeeded; the name below likewise.
        if (qvSucceeded(code)) code = _adaptorAgent.deliverConnectionStatus(id, status, result);
        keepFirstFailure(kept, code);
        QvString name;
        code = _session->getNeighborName(id, name);
        if (qvSucceeded(code)) code = _adaptorAgent.deliverServiceName(id, name);
        keepFirstFailure(kept, code);
    }
    if (qvFailed(kept))
        logResult(kept, 3, _tag, u"manageConnections: failed to deliver updates for one or more neighbors");
    // Returns eNoError whatever failed; failures are only logged.
    return QvError::eNoError;
}

int32 SessionAgent::start()
{
    // The state is started before the context is checked.
    int32 code = _state.start();
    if (code != QvError::eNoError) return code;
    if (!_context.first || !_context.second) return QvError::ePreconditionFailed;
    _session = _context.second;
    // The session's notifications reach notify through _net.
    _net.addTarget(this);
    _session->addListener(_net.makeNotifiable());

    code = comm::schedule::task::FunctionAction::create([this] { return _manageConnections(); }, _monitorAction);
    if (code != QvError::eNoError) return code;
    // The monitor runs every 250 ms with a fixed delay between runs.
    return _post(_monitorAction, kMonitorPeriodMs);
}

int32 SessionAgent::stop()
{
    // The state stops first, so running actions and notify find it not running before the actions
    // are cancelled.
    _state.stop();
    if (_deliveryAction) _deliveryAction->cancel();
    _deliveryAction.reset();
    if (_monitorAction) _monitorAction->cancel();
    _monitorAction.reset();
    _net.clear();
    _net.removeTarget(this);
    _session.reset();
    // With the context cleared, a later notify only collects keys.
    _context = Context();
    return QvError::eNoError;
}

int32 SessionAgent::shutdown()
{
    int32 code = stop();
    // The adaptor agent is shut down even when stop failed; the first failure is the one returned.
    const int32 adaptors = _adaptorAgent.shutdown();
    if (code == QvError::eNoError) code = adaptors;
    if (qvFailed(code)) logResult(code, 2, _tag, u"shutdown: failed to shutdown the agent cleanly");
    return code;
}

} // namespace comm::rpcapi::agent
