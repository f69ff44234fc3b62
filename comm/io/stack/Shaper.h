#pragma once
// The outbound part of the shaping layer: queues the bytes the stack above
// releases and cuts them into packets that fit the budget of each 200-ms tick.
// Chunked (between two shaping peers) every packet is a chunk that can also
// carry the values for the peer; bare, the byte stream leaves unchanged, only
// paced.

#include <algorithm>
#include <array>
#include <deque>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::io::stack {

class Shaper
{
public:
    // No chunk is cut while fewer tokens remain, unless the budget itself is
    // smaller: then a chunk takes the whole budget of a tick.
    static constexpr int64 kMinimumTokens = 32;
    static constexpr size_t kMaximumChunk = 0xFFFF;

    explicit Shaper(bool chunked) : _chunked(chunked) {}

    // Bytes per tick for an allocation value: value × 1000 / 40.
    static int64 budgetFor(uint16 value) { return int64{value} * 1000 / 40; }

    // Sets the budget and lowers the tokens to it; answers true when the
    // shaper was blocked before and can send now. A grant of 0 is still a
    // grant: it sets the slowest pace, kMinimumTokens bytes per tick, where
    // budget 0 (never granted) leaves the stream unpaced.
    bool grant(uint16 value);
    void refill() { _tokens = _budget; }
    void queue(std::vector<uint8> bytes);
    // Values 1 and 2 (index 0 and 1) leave with the next chunk and make sure one
    // can be cut; value 3 (index 2) waits for a chunk cut anyway. Only in
    // chunked mode.
    void setPending(int index, uint16 value);

    // Queued bytes, or a value 1 or 2 to send.
    bool hasWork() const;
    // No budget yet, or enough tokens for a chunk.
    bool canSend() const { return _budget == 0 || _tokens >= chunkFloor(); }
    // The tokens a chunk needs: 32, or the whole budget when that is smaller.
    int64 chunkFloor() const { return std::min(kMinimumTokens, _budget); }
    // Cuts what the tokens allow: with a budget while the chunk floor remains,
    // chunks of at most min(tokens, 65535) bytes; without one, 65535-byte chunks
    // until nothing is left.
    std::vector<std::vector<uint8>> cutChunks();

    // Bytes per tick; 0 until the first grant.
    int64 budget() const { return _budget; }
    int64 tokens() const { return _tokens; }
    uint64 queuedBytes() const { return _queuedBytes; }

private:
    std::vector<uint8> _cutOne(size_t limit);

    bool _chunked;
    int64 _budget = 0;
    int64 _tokens = 0;
    uint64 _queuedBytes = 0;
    uint8 _pendingFlags = 0;
    std::array<uint16, 3> _pendingValues{};
    std::deque<std::vector<uint8>> _waiting;
    // Bytes of the front packet already sent.
    size_t _sentOffset = 0;
};

} // namespace comm::io::stack
