/*
 * Keeps two rounds of link ids: pull serves the current round through the link manager and refills
 * the next round from links that delivered and from markReady.
 */
#include "comm/transport/stack/RoundRobinStrategy.h"

namespace comm::transport::stack {

RoundRobinStrategy::RoundRobinStrategy(MuxLinkMgr& links, std::shared_ptr<TransportMuxConfig> config)
    : _links(links), _config(std::move(config))
{
}

void RoundRobinStrategy::markReady(int64 id)
{
    _next.push_back(id);
}

void RoundRobinStrategy::_rotate()
{
    // Clearing then swapping leaves the next round empty and makes the old next round current.
    _current.clear();
    _current.swap(_next);
    _cursor = 0;
    _links.nextRound();
}

int32 RoundRobinStrategy::pull(MuxPackets& out)
{
    if (_cursor >= _current.size()) {
        if (_next.empty()) return QvError::eNoError;
        _rotate();
    }
    const std::size_t before = out.size();
    int32 first = _serve(out);
    // If nothing was delivered, the whole current round was used up, so the next round is tried
    // once within the same pull; the first failure of either serve is kept.
    if (out.size() == before && !_next.empty()) {
        _rotate();
        const int32 code = _serve(out);
        if (first == QvError::eNoError) first = code;
    }
    return first;
}

int32 RoundRobinStrategy::_serve(MuxPackets& out)
{
    const uint64 maxPackets = _config ? _config->maxPackets : 0;
    const uint64 maxBytes = _config ? _config->maxBytes : 0;
    uint64 packets = 0;
    uint64 bytes = 0;
    int32 first = QvError::eNoError;
    while (_cursor < _current.size()) {
        const int64 id = _current[_cursor++];
        comm::stack::PacketList delivered;
        const int32 code = _links.pullLink(id, delivered);
        if (qvFailed(code) && first == QvError::eNoError) first = code;
        bool any = false;
        for (comm::stack::PacketPtr& packet : delivered) {
            if (!packet) continue;
            any = true;
            ++packets;
            bytes += packet->payloadSize();
            out.emplace_back(id, std::move(packet));
        }
        if (any) markReady(id);
        // Checked after a link's whole delivery. After a break, the rest of the round waits for
        // the next pull; for example, maxPackets 15 with deliveries of 10 and then 8 stops at 18.
        if ((maxPackets > 0 && packets >= maxPackets) || (maxBytes > 0 && bytes >= maxBytes)) break;
    }
    return first;
}

} // namespace comm::transport::stack
