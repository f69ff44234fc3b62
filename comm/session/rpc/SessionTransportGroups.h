#pragma once
// The configuration and statistics records an endpoint session hands the RPC
// transport stacks of its neighbours.

#include <memory>

#include "comm/transport/stack/TransportGroups.h"

namespace comm::session::rpc {

struct SessionTransportGroups
{
    std::shared_ptr<const comm::transport::stack::PeerBlockConfigs> transportConfigs;
    std::shared_ptr<const comm::transport::stack::PeerBlockStats> transportStats;
    std::shared_ptr<const comm::transport::stack::ChannelConfigs> channelConfigs;
    std::shared_ptr<const comm::transport::stack::ChannelStats> channelStats;

    bool isComplete() const
    {
        return transportConfigs && transportConfigs->isComplete() && transportStats && transportStats->isComplete() &&
               channelConfigs && channelConfigs->isComplete() && channelStats && channelStats->isComplete();
    }
};

} // namespace comm::session::rpc
