/*
 * Parses the shaping chunk stream incrementally with a three-phase state machine. The 3-byte
 * prelude gives length and flags, each flagged 2-byte value goes to the listener once the whole
 * header is in, and data bytes are gathered until the chunk's length is reached. Each read feeds
 * whatever bytes it has, so one call may finish several chunks or none, and a partial chunk
 * carries over to the next call.
 */
#include "comm/io/stack/ShapingUnframer.h"

#include <algorithm>
#include <bit>

#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::stack {

int32 ShapingUnframer::read(const uint8* bytes, size_t size, std::vector<std::vector<uint8>>& out)
{
    size_t at = 0;
    // Once the framing is lost, no further byte is consumed.
    while (!_failed && at < size) {
        const size_t left = size - at;
        switch (_phase) {
        case Phase::kPrelude: {
            const size_t take = std::min(left, _prelude.size() - _filled);
            std::copy_n(bytes + at, take, _prelude.begin() + static_cast<std::ptrdiff_t>(_filled));
            at += take;
            _filled += take;
            if (_filled == _prelude.size() && _endPrelude() != QvError::eNoError) _failed = true;
            break;
        }
        case Phase::kValues: {
            const size_t take = std::min(left, _headerValues - _filled);
            std::copy_n(bytes + at, take, _values.begin() + static_cast<std::ptrdiff_t>(_filled));
            at += take;
            _filled += take;
            if (_filled == _headerValues) _endValues();
            break;
        }
        case Phase::kData: {
            const size_t take = std::min(left, _dataSize - _data.size());
            _data.insert(_data.end(), bytes + at, bytes + at + take);
            at += take;
            break;
        }
        }
        // This check runs after every phase, so a chunk without data closes as soon as its header
        // is complete, even when no byte is left in this call.
        if (!_failed && _phase == Phase::kData && _data.size() == _dataSize) _endChunk(out);
    }
    return _failed ? QvError::eBadFormat : QvError::eNoError;
}

int32 ShapingUnframer::_endPrelude()
{
    const size_t length = (size_t{_prelude[0]} << 8) | _prelude[1];
    _flags = _prelude[2];
    // Bits above 0x07 are not counted: flags 0x05 give two values and a 5-byte header, so a length
    // of 10 leaves 3 data bytes.
    _headerValues = 2 * static_cast<size_t>(std::popcount(static_cast<unsigned>(_flags & 0x07)));
    const size_t header = 1 + _headerValues;
    if (length < 2 + header) return QvError::eBadFormat;
    _dataSize = length - 2 - header;
    _data.clear();
    _data.reserve(_dataSize);
    _filled = 0;
    _phase = Phase::kValues;
    if (_headerValues == 0) _endValues();
    return QvError::eNoError;
}

void ShapingUnframer::_endValues()
{
    size_t at = 0;
    const auto next = [&] {
        const auto value = static_cast<uint16>((_values[at] << 8) | _values[at + 1]);
        at += 2;
        return value;
    };
    if (_flags & 0x01) _listener.reportDemand(next());
    if (_flags & 0x02) _listener.grantBudget(next());
    if (_flags & 0x04) _listener.storeInShaper(next());
    _phase = Phase::kData;
}

void ShapingUnframer::_endChunk(std::vector<std::vector<uint8>>& out)
{
    if (!_data.empty()) out.push_back(std::move(_data));
    _data = {};
    _filled = 0;
    _phase = Phase::kPrelude;
}

} // namespace comm::io::stack
