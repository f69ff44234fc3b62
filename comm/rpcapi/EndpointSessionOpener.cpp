/*
 * Builds and opens an RPC agent's default endpoint session. The session transport configuration
 * and statistics in the agent's handles are regrouped into the four shared groups the session
 * takes, peer block and channel, each as configs and stats. The session is then created and
 * opened, and on any failure out stays untouched.
 */
#include "comm/rpcapi/EndpointSessionOpener.h"

#include "comm/session/rpc/EPSession.h"

namespace comm::rpcapi {

namespace {

using namespace comm::transport::stack;

// False when either handle is missing or the regrouped records are incomplete; in the latter case
// out has already been written.
bool transportGroupsOf(const RpcSessionParameters& parameters, session::rpc::SessionTransportGroups& out)
{
    if (!parameters.config || !parameters.stats)
        return false;
    const app::service::TransportConfigs& configs = parameters.config->session.transport;
    const app::service::TransportStats& stats = parameters.stats->session.transport;
    // A session-level shaping configuration, when set, replaces the transport's own shaping layer.
    const auto shaping = parameters.config->sessionShaping ? parameters.config->sessionShaping : configs.layers.shaping;
    out.transportConfigs = std::make_shared<PeerBlockConfigs>(
        PeerBlockConfigs{configs.layers.framing, shaping, configs.layers.keepAlive, configs.layers.protoMux});
    out.transportStats =
        std::make_shared<PeerBlockStats>(PeerBlockStats{stats.framing, stats.keepAlive, stats.shaping, stats.protoMux});
    out.channelConfigs =
        std::make_shared<ChannelConfigs>(ChannelConfigs{configs.channelMux, configs.fragmentation, configs.flowControl});
    out.channelStats = std::make_shared<ChannelStats>(
        ChannelStats{stats.channelMux, stats.fragmentation, stats.flowControl, stats.channelAdaptor});
    return out.isComplete();
}

} // namespace

int32 openEndpointSession(const RpcSessionParameters& parameters, std::shared_ptr<session::rpc::IRpcSession>& out)
{
    session::rpc::EPSession::Config config;
    config.sessionId = parameters.sessionId;
    config.kind = parameters.sessionKind;
    if (!transportGroupsOf(parameters, config.transportGroups))
        return QvError::eVerifyFailed;
    const std::shared_ptr<session::rpc::EPSession> session = session::rpc::EPSession::create(std::move(config));
    if (!session)
        return QvError::eNoMemory;
    // Only codes above eNoError are failures; anything at or below counts as open.
    const int32 opened = session->open();
    if (opened > QvError::eNoError)
        return opened;
    out = session;
    return QvError::eNoError;
}

} // namespace comm::rpcapi
