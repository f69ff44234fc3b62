/*
 * Builds the epochs and packets used across the multicast tests, bound to a given stream. A
 * packet's sequence is stored as its id.
 */
#pragma once
// Epochs and packets made in the multicast tests.

#include <memory>

#include "comm/routing/mcast/Epoch.h"

namespace mcast_test {

inline comm::routing::mcast::EpochPtr epochOn(uint32 stream, uint32 id, comm::routing::mcast::IdSet a = {},
                                              comm::routing::mcast::IdSet b = {})
{
    auto made = std::make_shared<comm::routing::mcast::Epoch>();
    made->id = id;
    made->streamId = stream;
    made->a = std::move(a);
    made->b = std::move(b);
    return made;
}

inline comm::routing::mcast::McastMessagePtr packetOn(uint32 stream, uint32 sequence)
{
    auto made = std::make_shared<comm::routing::mcast::McastPacket>();
    made->id = sequence;
    made->streamId = stream;
    return made;
}

} // namespace mcast_test
