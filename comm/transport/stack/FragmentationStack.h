#pragma once
// The fragmentation layer of one channel: cuts payloads over "maxFragment" bytes
// into pieces of that size, releases at most "maxFragments" packets and about
// "maxBytes" bytes per pull, and reassembles pieces on the way up. What it keeps
// inbound is bounded: the payloads of the pending pieces are copied into one
// store that never holds more than "maxPacket" bytes, and only the first
// piece's headers are kept (the reassembled packet carries them), so memory
// holds at most "maxPacket" plus the piece being read. A piece that would pass
// "maxPacket" bytes or maxPieces() pieces ends the connection, as do pieces
// out of order and a "more follows" piece without payload (ErrorEvent 2010).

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

    // The pieces one packet may arrive in: far more than a peer that cuts at
    // 256 bytes or more needs.
    uint64 maxPieces() const { return _config->maxPacket / 256 + 1; }
    // The pieces waiting for their last one, and the bytes their payloads hold.
    uint64 pendingPieces() const { return _pieceCount; }
    uint64 pendingCapacity() const { return _reassembly ? _reassembly->getCapacity() : 0; }

protected:
    int32 _pushUpPacket(const PacketPtr& packet, PacketList& up) override;
    int32 _pullDownPacket(const PacketPtr& packet, PacketList& down) override;

private:
    int32 _accumulatePacket(const PacketPtr& packet, const FragmentationHeader& header, PacketList& up);
    // Counts, logs and discards a reassembly that would pass a limit: 2011.
    int32 _refuseOversized();
    // Copies the piece's payload behind the pending ones (the first piece also
    // leaves its headers): 2000, or 2004.
    int32 _keepPiece(const comm::stack::Packet& piece);
    int32 _reassemblePacket(PacketList& up);
    void _discardPieces();

    std::shared_ptr<FragmentationConfig> _config;
    std::deque<PacketPtr> _sendQueue;
    PacketPtr _firstHeaders;  // the first pending piece's headers, without its payload
    std::shared_ptr<QvMemStore> _reassembly;
    uint64 _pieceCount = 0;
    uint64 _piecesBytes = 0;
};

} // namespace comm::transport::stack
