#pragma once
// The fragmentation layer of one channel: cuts payloads over "maxFragment" bytes
// into pieces of that size, releases at most "maxFragments" packets and about
// "maxBytes" bytes per pull, and reassembles pieces on the way up. What it keeps
// inbound is bounded: the pending pieces never hold more than "maxPacket" bytes
// (a piece that would pass it ends the connection) plus the piece being read.
// Pieces out of order end the connection (ErrorEvent 2010).

#include <deque>
#include <memory>

#include "comm/transport/stack/FragmentationConfig.h"
#include "comm/transport/stack/FragmentationHeader.h"
#include "comm/transport/stack/LayerStats.h"
#include "comm/transport/stack/TransportLayer.h"

namespace comm::transport::stack {

class FragmentationStack final : public TransportLayer<FragmentationStats>
{
public:
    FragmentationStack(std::shared_ptr<FragmentationConfig> config, std::shared_ptr<FragmentationStats> stats);

    // 2021 without configuration or statistics; 2022 for a "maxFragment" of 0,
    // which could never cut a payload; else 2000.
    int32 init() override;
    // Empties the reassembly list and the send queue.
    void reset() override;

    // Pulls from above only when the send queue is empty, then releases the
    // front of the queue within the budgets (the first packet always).
    int32 pull(PacketList& packets) override;

protected:
    int32 _pushUpPacket(const PacketPtr& packet, PacketList& up) override;
    int32 _pullDownPacket(const PacketPtr& packet, PacketList& down) override;

private:
    int32 _accumulatePacket(const PacketPtr& packet, const FragmentationHeader& header, PacketList& up);
    int32 _reassemblePacket(PacketList& up);
    void _discardPieces();

    std::shared_ptr<FragmentationConfig> _config;
    std::deque<PacketPtr> _sendQueue;
    PacketList _pieces;
    uint64 _piecesBytes = 0;
};

} // namespace comm::transport::stack
