/*
 * Owns one neighbour's routing peer, channels and connection. init takes a peer id from the engine
 * factory, adds the peer and channels 2 to 5 to the engine, and joins the peer to each channel.
 * connect builds the join device and the transport stack; completeConnect drops the join device
 * and wires each channel into the transport; disconnect tears both down. The state lives in the
 * transport pointer and _joined: no transport means idle, a transport without _joined means
 * connecting, and both mean connected. The destructor disconnects, then removes the channels and
 * the peer from the engine.
 */
#include "comm/session/rpc/RpcPeerController.h"

#include <vector>

#include "comm/io/socket/SocketAssembly.h"
#include "comm/io/stack/IoStack.h"
#include "comm/logging/Log.h"
#include "comm/routing/rpc/IEngineFactory.h"
#include "comm/routing/rpc/IRpcEngine.h"
#include "comm/routing/rpc/RoutingChannel.h"
#include "comm/routing/rpc/RoutingPeer.h"
#include "comm/routing/rpc/RpcChannelAdaptor.h"
#include "comm/session/rpc/IEPSession.h"
#include "comm/session/rpc/IEPSessionCore.h"
#include "comm/session/rpc/PeerErrorAction.h"
#include "comm/thread/service/IoStackAccess.h"
#include "comm/transport/rpc/RpcTransportStack.h"

namespace comm::session::rpc {

namespace cs = comm::stack;
namespace rr = comm::routing::rpc;

namespace {

int64 sessionIdOf(IEPSessionCore* core)
{
    // Without a core or a session, the tag gets session id 0.
    const std::shared_ptr<IEPSession> session = core ? core->getSession() : nullptr;
    return session ? session->sessionId() : 0;
}

} // namespace

RpcPeerController::RpcPeerController(IEPSessionCore* core, int32 neighborId)
    : _core(core), _neighborId(neighborId), _tag(sessionIdOf(core), u"RpcPeerController::")
{
}

RpcPeerController::~RpcPeerController()
{
    disconnect();
    rr::IRpcEngine* engine = _core ? _core->getEngine() : nullptr;
    // _peerId stays 0 until the engine holds the peer, so a controller whose init failed before
    // that point leaves the engine alone.
    if (_peerId == 0 || !engine) return;
    // The channels go with the neighbour, every member leaving them first, so
    // that a neighbour of the same id can be made again.
    for (int32 channel = kFirstChannel; channel <= kLastChannel; ++channel) {
        const rr::ChannelKey key{_neighborId, channel};
        rr::RoutingChannel* found = nullptr;
        if (qvFailed(engine->findChannel(key, found))) continue;
        std::vector<int32> members;
        // Member ids are copied first because leaveById changes the member set being iterated.
        for (const auto& member : found->members()) members.push_back(member.first);
        for (const int32 member : members) found->leaveById(member);
        engine->removeChannel(key);
    }
    engine->removePeer(_peerId);
}

rr::RoutingPeer* RpcPeerController::_routingPeer() const
{
    rr::RoutingPeer* peer = nullptr;
    // The peer is looked up in the engine on each call rather than kept; the result is nullptr
    // before init or when the engine no longer has it.
    if (_peerId != 0 && _core && _core->getEngine()) _core->getEngine()->findPeer(_peerId, peer);
    return peer;
}

int32 RpcPeerController::init()
{
    rr::IRpcEngine* engine = _core ? _core->getEngine() : nullptr;
    rr::IEngineFactory* factory = _core ? _core->getEngineFactory() : nullptr;
    if (!engine || !factory) return QvError::ePreconditionFailed;
    // This id is also the connection id that getConnectionId reports.
    const int32 id = factory->nextPeerId();
    std::unique_ptr<rr::RoutingPeer> made;
    int32 code = factory->createPeer(id, made);
    // The raw pointer is taken before the move so that the peer can still be used after the engine
    // owns it.
    rr::RoutingPeer* peer = made.get();
    if (!qvFailed(code)) code = engine->addPeer(std::move(made));
    if (qvFailed(code)) return code;
    // Set only after addPeer succeeds, so the destructor removes the peer exactly when the engine
    // holds it.
    _peerId = id;
    for (int32 channel = kFirstChannel; channel <= kLastChannel; ++channel) {
        const rr::ChannelKey key{_neighborId, channel};
        std::unique_ptr<rr::RoutingChannel> madeChannel;
        code = factory->createChannel(key, madeChannel);
        if (!qvFailed(code)) code = engine->addChannel(std::move(madeChannel));
        std::shared_ptr<rr::ChannelQueue> queue;
        if (!qvFailed(code)) code = peer->joinByKey(key, queue);
        // Channel 2's queue is not resumed here, only those of 3 to 5; _wireChannel resumes each
        // channel once its adaptor is in the transport. A failure here returns with the earlier
        // channels and the peer still in the engine, for the destructor to remove.
        if (!qvFailed(code) && channel != kFirstChannel) code = peer->resume(key);
        if (qvFailed(code)) return code;
    }
    return QvError::eNoError;
}

int32 RpcPeerController::connect(const ConnectProperties& properties)
{
    if (!canConnect()) return QvError::ePreconditionFailed;
    std::shared_ptr<comm::io::stack::IoStack> joinDevice;
    std::shared_ptr<comm::transport::rpc::RpcTransportStack> transport;
    const int32 code = buildTransport(properties, joinDevice, transport);
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"connect: failed to initiate connect to peer %d", _peerId);
        // Partly built stacks are stored before disconnect so that it closes them.
        _joinDevice = std::move(joinDevice);
        _transport = std::move(transport);
        disconnect();
        return code;
    }
    _joinDevice = std::move(joinDevice);
    _transport = std::move(transport);
    _joined = false;
    logging::log(1, _tag, u"connect: successfully initiated connect to peer %d", _peerId);
    return QvError::eNoError;
}

int32 RpcPeerController::buildTransport(const ConnectProperties& properties,
                                        std::shared_ptr<comm::io::stack::IoStack>& joinDevice,
                                        std::shared_ptr<comm::transport::rpc::RpcTransportStack>& transport)
{
    joinDevice.reset();
    transport.reset();
    if (!properties.addresses.isUsable()) return QvError::eVerifyFailed;
    const std::shared_ptr<IEPSession> session = _core ? _core->getSession() : nullptr;
    if (!session) return QvError::ePreconditionFailed;
    const auto assembly = std::make_shared<comm::io::socket::SocketAssembly>(
        comm::io::net::IoSystem{}, properties.addresses, QvString(), comm::io::socket::kDefaultDevice,
        properties.secure != 0);
    int32 code = comm::thread::service::assembleIoStack(assembly, joinDevice);
    if (qvFailed(code)) return code;
    if (!joinDevice) return QvError::eNullPointer;
    // Method 0 is checked only after the io stack is assembled, so this failure still hands back
    // joinDevice for connect to close.
    if (properties.method == 0) return QvError::ePreconditionFailed;

    // A signature is used only for the binary join and rejoin methods, and only when
    // protocolVersion exceeds kMarkedJoinVersion.
    const bool signature = (properties.method == kBinaryJoin || properties.method == kBinaryRejoin) &&
                           properties.protocolVersion > kMarkedJoinVersion;
    const std::shared_ptr<IRpcConnectionMonitor> monitor = session->getConnectionMonitor();
    std::shared_ptr<handler::EPClientJoinHandler> joinHandler;
    code = cs::createStack(joinHandler, _peerId, properties, monitor, signature, true);
    if (qvFailed(code)) return code;
    code = joinHandler->open(joinDevice);
    if (!qvFailed(code)) code = joinDevice->addComponent(joinHandler);
    if (qvFailed(code)) {
        // When open or addComponent fails, the handler is abandoned; joinDevice is still returned
        // for the caller to close.
        joinHandler->abandon();
        return code;
    }

    comm::io::stack::ComponentSettings settings;
    // The end-of-connection action reports _peerId, the connection id, as disconnected to the
    // session's connection monitor.
    code = PeerErrorFactory(monitor).create(_peerId, settings.endOfConnection);
    if (qvFailed(code)) return code;
    settings.componentId = static_cast<uint64>(session->sessionId());
    settings.value = static_cast<uint32>(_peerId);
    settings.protocolVersion = session->protocolVersion();
    settings.priority = kComponentPriority;
    const SessionTransportGroups& groups = session->transportGroups();
    code = cs::createStack(transport, settings, groups.transportConfigs, groups.transportStats, groups.channelConfigs,
                           groups.channelStats);
    if (!qvFailed(code)) code = transport->open(joinDevice);
    return qvFailed(code) ? code : QvError::eNoError;
}

int32 RpcPeerController::completeConnect()
{
    if (!isConnecting()) return QvError::ePreconditionFailed;
    // Unlike _closeJoin, this only drops the reference; it neither abandons the handler nor closes
    // the device, which the transport was opened on.
    _joinDevice.reset();
    _joined = true;
    for (int32 channel = kFirstChannel; channel <= kLastChannel; ++channel) {
        const int32 code = _wireChannel(channel);
        // Any channel that fails to wire disconnects the whole connection, returning the
        // controller to idle.
        if (qvFailed(code)) {
            disconnect();
            return code;
        }
    }
    return QvError::eNoError;
}

int32 RpcPeerController::_wireChannel(int32 channel)
{
    const std::shared_ptr<IEPSession> session = _core ? _core->getSession() : nullptr;
    rr::RoutingPeer* peer = _routingPeer();
    if (!session || !peer) return QvError::eNotFound;
    const rr::ChannelKey key{_neighborId, channel};
    // The queue comes from joinByKey in init; a missing one is eNotFound.
    std::shared_ptr<rr::ChannelQueue> queue = peer->findQueue(key);
    if (!queue) return QvError::eNotFound;
    std::shared_ptr<rr::RpcChannelAdaptor> adaptor;
    int32 code = cs::createStack(adaptor, comm::transport::stack::ChannelIdPair{_neighborId, channel}, queue,
                                 session->transportGroups().channelStats->channelAdaptor);
    if (qvFailed(code)) return code;
    code = _transport->addChannel(_neighborId, channel, adaptor);
    if (!qvFailed(code)) code = peer->resume(key);
    return code;
}

void RpcPeerController::_closeJoin()
{
    if (!_joinDevice) return;
    cs::StackPtr top;
    _joinDevice->getTop(top);
    // Only an EPClientJoinHandler on top is abandoned; the device is closed either way.
    if (const auto joinHandler = std::dynamic_pointer_cast<handler::EPClientJoinHandler>(top)) joinHandler->abandon();
    _joinDevice->close();
    _joinDevice.reset();
}

void RpcPeerController::disconnect()
{
    _closeJoin();
    if (_transport) {
        // _transport is emptied before close, so isConnected, isConnecting and canConnect already
        // report idle if close calls back into the controller.
        std::shared_ptr<comm::transport::rpc::RpcTransportStack> transport = std::move(_transport);
        _transport.reset();
        transport->close();
    }
    _joined = false;
}

} // namespace comm::session::rpc
