#pragma once
// The routing engine of one session: its channels and peers, by key and id. It
// owns both; a duplicate given to add is destroyed.

#include <memory>
#include <unordered_map>

#include "comm/routing/rpc/ChannelKey.h"

namespace comm::routing::rpc {

class RoutingChannel;
class RoutingPeer;

class IRpcEngine
{
public:
    using ChannelMap = std::unordered_map<ChannelKey, std::unique_ptr<RoutingChannel>, ChannelKeyHash>;
    using PeerMap = std::unordered_map<int32, std::unique_ptr<RoutingPeer>>;

    virtual ~IRpcEngine() = default;

    virtual const ChannelMap& channels() const = 0;
    virtual const PeerMap& peers() const = 0;
    // eNotFound (2008) when absent.
    virtual int32 findChannel(const ChannelKey& key, RoutingChannel*& out) const = 0;
    // eNullPointer (2002) for none; eExists (2009) when the key is taken.
    virtual int32 addChannel(std::unique_ptr<RoutingChannel> channel) = 0;
    // Closes and destroys the channel; eNoError when absent.
    virtual int32 removeChannel(const ChannelKey& key) = 0;
    virtual int32 findPeer(int32 id, RoutingPeer*& out) const = 0;
    virtual int32 addPeer(std::unique_ptr<RoutingPeer> peer) = 0;
    // The peer leaves all its channels and is destroyed; eNoError when absent.
    virtual int32 removePeer(int32 id) = 0;
};

} // namespace comm::routing::rpc
