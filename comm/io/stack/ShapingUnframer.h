#pragma once
// Reads the chunks two shaping peers exchange in the byte stream:
//   length (2, the whole chunk) · flags (1) · [value 1 (2)] · [value 2 (2)] ·
//   [value 3 (2)] · data (length − 2 − header)
// big-endian; flags bits 0..2 say which values follow, so the header is 1 byte
// plus 2 per set bit. Chunks may arrive cut anywhere; the unframer keeps at most
// one chunk (65535 bytes) between calls.

#include <array>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::io::stack {

// Where the values of the peer go: value 1 reports the peer's demand, value 2
// grants a budget, value 3 is stored in the shaper.
class IShapingValueListener
{
public:
    virtual ~IShapingValueListener() = default;
    virtual void reportDemand(uint16 value) = 0;
    virtual void grantBudget(uint16 value) = 0;
    virtual void storeInShaper(uint16 value) = 0;
};

class ShapingUnframer
{
public:
    explicit ShapingUnframer(IShapingValueListener& listener) : _listener(listener) {}

    // Appends the data of every chunk completed by the bytes (chunks without
    // data add nothing). A chunk shorter than its own length field and header is
    // eBadFormat; the stream has then lost its framing and every later call
    // answers eBadFormat too.
    int32 read(const uint8* bytes, size_t size, std::vector<std::vector<uint8>>& out);

private:
    enum class Phase
    {
        kPrelude,
        kValues,
        kData,
    };

    int32 _endPrelude();
    void _endValues();
    void _endChunk(std::vector<std::vector<uint8>>& out);

    IShapingValueListener& _listener;
    Phase _phase = Phase::kPrelude;
    bool _failed = false;
    std::array<uint8, 3> _prelude{};
    std::array<uint8, 6> _values{};
    size_t _filled = 0;
    size_t _headerValues = 0;
    size_t _dataSize = 0;
    uint8 _flags = 0;
    std::vector<uint8> _data;
};

} // namespace comm::io::stack
