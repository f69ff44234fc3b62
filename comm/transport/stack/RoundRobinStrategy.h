#pragma once
// Which links a multiplexer pulls: the ids marked ready wait for the next round;
// a pull serves the current round's ids in order until the budget ("maxPackets",
// "maxBytes"; 0 = none) is reached, checked between links so that one link's
// delivery is never cut. A link that delivered is marked again for the next
// round; one that delivered nothing drops out until it is marked again.

#include <memory>
#include <utility>
#include <vector>

#include "comm/stack/Packet.h"
#include "comm/transport/stack/MuxLinkMgr.h"
#include "comm/transport/stack/TransportMuxConfig.h"

namespace comm::transport::stack {

using MuxPackets = std::vector<std::pair<int64, comm::stack::PacketPtr>>;

class RoundRobinStrategy
{
public:
    RoundRobinStrategy(MuxLinkMgr& links, std::shared_ptr<TransportMuxConfig> config);
    virtual ~RoundRobinStrategy() = default;

    // Appends the id to the next round (it may appear more than once; the link
    // manager pulls it once per round).
    virtual void markReady(int64 id);
    // Appends (link id, packet) pairs: 2000, or the first failure of a link's pull.
    virtual int32 pull(MuxPackets& out);

private:
    void _rotate();
    int32 _serve(MuxPackets& out);

    MuxLinkMgr& _links;
    std::shared_ptr<TransportMuxConfig> _config;
    std::vector<int64> _current;
    std::vector<int64> _next;
    std::size_t _cursor = 0;
};

} // namespace comm::transport::stack
