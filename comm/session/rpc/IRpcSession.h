#pragma once
// The RPC side of an endpoint session, as the session agent uses it: its
// neighbours, the requests and responses pushed towards them, and the
// messages waiting for this endpoint. Results are QvResult codes. Not
// synchronised: callers run on the session's thread or hold its services' lock.

#include <memory>

#include "comm/config/ServerAddresses.h"
#include "comm/notify/NotifyNet.h"
#include "comm/routing/rpc/ChannelKey.h"
#include "comm/routing/rpc/ChannelQueue.h"

namespace comm::session::rpc {

// How a pending request is sent again: the first interval and the longest one,
// in seconds. {0, 0} keeps no pending copy.
struct ResendParameters
{
    int32 initialInterval = 0;
    int32 maximumInterval = 0;
};

class IRpcSession
{
public:
    using Listener = comm::notify::IPayloadNotifiable<long long>;

    virtual ~IRpcSession() = default;
    virtual int64 getId() const = 0;
    // Its low byte is the priority of the requests the agent makes.
    virtual uint16 getKind() const = 0;

    // eExists (2009) when the id is taken.
    virtual int32 addNeighbor(int32 neighbourId, const comm::config::ServerAddresses& addresses) = 0;
    // The neighbour operations answer eNotFound (2008) for an unknown id.
    virtual int32 connectNeighbor(int32 neighbourId) = 0;
    virtual int32 disconnect(int32 neighbourId) = 0;
    virtual int32 removeNeighbor(int32 neighbourId) = 0;
    virtual int32 getNeighborStatus(int32 neighbourId, int32 flags, int32& status, int32& result) = 0;
    virtual int32 getNeighborName(int32 neighbourId, QvString& out) = 0;
    // Lets the neighbour's requests (channel 2) reach this endpoint, or stops them.
    virtual int32 associateService(int32 neighbourId) = 0;
    virtual int32 dissociateService(int32 neighbourId) = 0;

    // A request on channel 3, 4 or 5, kept for resending by the parameters.
    virtual int32 pushRequest(const comm::routing::rpc::ChannelKey& key,
                              const comm::routing::rpc::RpcMessagePtr& request, const ResendParameters& resend) = 0;
    virtual void cancelRequest(int32 messageId) = 0;
    // A response on channel 2.
    virtual int32 pushResponse(const comm::routing::rpc::ChannelKey& key,
                               const comm::routing::rpc::RpcMessagePtr& response) = 0;
    // Requests and real answers waiting on the channel; placeholder answers are dropped.
    virtual int32 pullMessages(const comm::routing::rpc::ChannelKey& key,
                               comm::routing::rpc::RpcMessageList& out) = 0;
    // The channel from which sends wake an idle connection, and the
    // neighbours' idle timeout.
    virtual int32 setChannelPriority(int32 channel, int32 value) = 0;
    // Held weakly; told the payload of a channel whenever messages wait there.
    virtual void addListener(const std::shared_ptr<Listener>& listener) = 0;
};

} // namespace comm::session::rpc
