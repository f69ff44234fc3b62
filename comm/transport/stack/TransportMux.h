#pragma once
// A multiplexer: many stacks above it, each under a 64-bit link id. Inbound it
// reads each packet's id, sorts the packets into per-id buckets (in id order,
// arrival order kept within an id) and pushes each bucket to its link; a packet
// for an id without a link is dropped and counted in "pushedUnknown". Outbound it
// pulls the ready links round-robin within its budget and labels each packet
// with its id. A NotifyEvent handed inbound marks the notifying branch ready.
// ProtocolMux and ChannelMux differ only in their header.

#include <memory>
#include <vector>

#include "comm/transport/stack/LayerStats.h"
#include "comm/transport/stack/MuxHeaders.h"
#include "comm/transport/stack/MuxLinkMgr.h"
#include "comm/transport/stack/RoundRobinStrategy.h"
#include "comm/transport/stack/TransportLayer.h"
#include "comm/transport/stack/TransportMuxConfig.h"

namespace comm::transport::stack {

class TransportMux : public TransportLayer<TransportMuxStats, MuxLinkMgr>
{
public:
    TransportMux(const QvChar* name, std::shared_ptr<TransportMuxConfig> config,
                 std::shared_ptr<TransportMuxStats> stats);

    // 2021 without configuration or statistics; else 2000.
    int32 init() override;
    // Drops every link.
    void reset() override;

    // Stores the link and, when there is one, marks its id ready; setTarget is id 0.
    void link(int64 id, std::shared_ptr<comm::stack::ILink> link) override;
    void setTarget(std::shared_ptr<comm::stack::ILink> link) override;

    int32 push(PacketList& packets) override;
    int32 pull(PacketList& packets) override;
    // WiredEvent and ErrorEvent: nothing; NotifyEvent: marks the notifying link
    // ready; others logged at level 2.
    void handleInbound(const comm::stack::IStackEvent& event) override;

    RoundRobinStrategy& strategy() { return _strategy; }
    const MuxLinkMgr& links() const { return _links; }

protected:
    // Pushes the mux header with the id onto the packet.
    virtual int32 _writeId(comm::stack::Packet& packet, int64 id) = 0;
    // Pops the mux header, giving the id.
    virtual int32 _readId(comm::stack::Packet& packet, int64& id) = 0;

private:
    using Bucket = std::pair<int64, PacketList>;

    int32 _sortPackets(const PacketList& packets, std::vector<Bucket>& buckets);
    int32 _pushBuckets(std::vector<Bucket>& buckets);
    int32 _labelPackets(MuxPackets& pairs, PacketList& out);
    // The link id of the notifying branch, when the notification names one.
    bool _notifiedLink(const comm::stack::NotifyEvent& event, int64& id);

    std::shared_ptr<TransportMuxConfig> _config;
    RoundRobinStrategy _strategy;
};

// The text of a path for log lines: "[7, 3]".
QvString pathText(const std::vector<int64>& path);

// A multiplexer over one kind of id header (see MuxHeaders.h).
template <class Header, const QvChar* Name>
class HeaderMux final : public TransportMux
{
public:
    HeaderMux(std::shared_ptr<TransportMuxConfig> config, std::shared_ptr<TransportMuxStats> stats)
        : TransportMux(Name, std::move(config), std::move(stats))
    {
    }

protected:
    int32 _writeId(comm::stack::Packet& packet, int64 id) override { return packet.pushHeader(Header(id)); }
    int32 _readId(comm::stack::Packet& packet, int64& id) override
    {
        Header header;
        const int32 code = packet.popHeader(header);
        if (qvFailed(code)) return code;
        id = header.getId();
        return QvError::eNoError;
    }
};

inline constexpr QvChar kProtocolMuxName[] = u"ProtocolMux";
inline constexpr QvChar kChannelMuxName[] = u"ChannelMux";

// One-byte protocol ids: the top of the peer block.
using ProtocolMux = HeaderMux<ProtocolMuxHeader, kProtocolMuxName>;
// Channel ids in two 32-bit halves: inside the RPC protocol block.
using ChannelMux = HeaderMux<ChannelMuxHeader, kChannelMuxName>;

} // namespace comm::transport::stack
