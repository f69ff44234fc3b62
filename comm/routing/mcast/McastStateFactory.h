#pragma once
// Makes the three kinds of multicast state for the objects it is given. A host
// that uses multicast makes one at start-up; nothing in this product does.

#include <memory>

#include "comm/routing/mcast/CarryState.h"
#include "comm/routing/mcast/DeliveryState.h"
#include "comm/routing/mcast/StreamState.h"

namespace comm::routing::mcast {

class McastStateFactory
{
public:
    std::unique_ptr<DeliveryState> makeDeliveryState(uint32 stream, DeliveryMode mode,
                                                     std::weak_ptr<IDeliveryOwner> owner) const
    {
        return std::make_unique<DeliveryState>(stream, mode, std::move(owner));
    }
    std::unique_ptr<StreamState> makeStreamState(uint32 stream, std::weak_ptr<IStreamOwner> owner) const
    {
        return std::make_unique<StreamState>(stream, std::move(owner));
    }
    std::unique_ptr<CarryState> makeCarryState(int32 ownId, CarryAnchor anchor, SourceFilter filter,
                                               std::pair<int32, int32> channelKey,
                                               std::shared_ptr<ICarryChannel> channel) const
    {
        return std::make_unique<CarryState>(ownId, std::move(anchor), filter, channelKey, std::move(channel));
    }
};

} // namespace comm::routing::mcast
