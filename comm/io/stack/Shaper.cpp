/*
 * A token bucket that turns queued bytes into chunks. grant sets the budget per tick, refill
 * restores the tokens each tick, queue and setPending add work, and cutChunks spends tokens
 * through _cutOne. _sentOffset lets one queued packet be split across chunks and ticks.
 */
#include "comm/io/stack/Shaper.h"

#include <algorithm>

namespace comm::io::stack {

bool Shaper::grant(uint16 value)
{
    // Example: with bytes queued, budget 1000 and 10 tokens, the shaper is blocked. grant(1) gives
    // budget 25 and floor 25, and the tokens stay at min(10, 25) = 10, so it is still blocked and
    // grant answers false. A grant only ever lowers the tokens; refill raises them.
    const bool blocked = hasWork() && !canSend();
    // Budget 0 stands for "no budget yet"; once granted, 0 is the slowest pace.
    _budget = value == 0 ? kMinimumTokens : budgetFor(value);
    _tokens = std::min(_tokens, _budget);
    return blocked && canSend();
}

void Shaper::queue(std::vector<uint8> bytes)
{
    if (bytes.empty()) return;
    // Counts bytes that are not yet sent; _cutOne subtracts what it takes.
    _queuedBytes += bytes.size();
    _waiting.push_back(std::move(bytes));
}

void Shaper::setPending(int index, uint16 value)
{
    // Ignored in bare mode and for indices outside 0..2.
    if (!_chunked || index < 0 || index > 2) return;
    _pendingFlags = static_cast<uint8>(_pendingFlags | (1 << index));
    _pendingValues[static_cast<size_t>(index)] = value;
    // Raises the tokens to 32 so that a chunk carrying value 1 or 2 can be cut even when the
    // budget is spent.
    if (index < 2) _tokens = std::max(_tokens, kMinimumTokens);
}

bool Shaper::hasWork() const
{
    return !_waiting.empty() || (_pendingFlags & 0x03) != 0;
}

std::vector<std::vector<uint8>> Shaper::cutChunks()
{
    std::vector<std::vector<uint8>> chunks;
    while (hasWork() && canSend()) {
        // Example: budget 1000 with 300 tokens left gives a limit of 300.
        const size_t limit = _budget == 0 ? kMaximumChunk : std::min(static_cast<size_t>(_tokens), kMaximumChunk);
        std::vector<uint8> chunk = _cutOne(limit);
        if (!chunk.empty()) chunks.push_back(std::move(chunk));
    }
    return chunks;
}

std::vector<uint8> Shaper::_cutOne(size_t limit)
{
    std::vector<uint8> chunk;
    bool carriesValue = false;
    size_t used = 0;
    if (_chunked) {
        // Chunk layout: two length bytes, the flag byte, then each flagged value big-endian in
        // index order.
        chunk = {0, 0, _pendingFlags};
        for (size_t index = 0; index < _pendingValues.size(); ++index) {
            if (!(_pendingFlags & (1 << index))) continue;
            chunk.push_back(static_cast<uint8>(_pendingValues[index] >> 8));
            chunk.push_back(static_cast<uint8>(_pendingValues[index]));
        }
        carriesValue = _pendingFlags != 0;
        _pendingFlags = 0;
        // used counts the flag byte and the values but not the length bytes: flags 0x03 give a
        // 7-byte chunk with used 5.
        used = chunk.size() - 2;
        // The length field itself is not charged to the tokens; the chunk as a
        // whole still fits its 16-bit length.
        limit = std::min(limit, kMaximumChunk - 2);
    }
    while (used < limit && !_waiting.empty()) {
        const std::vector<uint8>& front = _waiting.front();
        const size_t take = std::min(limit - used, front.size() - _sentOffset);
        chunk.insert(chunk.end(), front.begin() + static_cast<std::ptrdiff_t>(_sentOffset),
                     front.begin() + static_cast<std::ptrdiff_t>(_sentOffset + take));
        used += take;
        _sentOffset += take;
        _queuedBytes -= take;
        if (_sentOffset == front.size()) {
            _waiting.pop_front();
            _sentOffset = 0;
        }
    }
    // Without a budget the tokens are left untouched.
    if (_budget != 0) _tokens -= static_cast<int64>(used);
    if (!_chunked) return chunk;
    // The length counts the whole chunk, its own two bytes included.
    chunk[0] = static_cast<uint8>(chunk.size() >> 8);
    chunk[1] = static_cast<uint8>(chunk.size());
    // A 3-byte chunk with no values and no data is dropped.
    if (chunk.size() < 4 && !carriesValue) return {};
    return chunk;
}

} // namespace comm::io::stack
