#pragma once
// Internals of the printf engine shared by its conversion files: one parsed
// directive and the output sink that stores what fits and counts everything.

#include <algorithm>
#include <cstddef>

#include "runtime/Shared/Code/QvTypes.h"

namespace QvPrintfEngine {

enum class SizePrefix : uint8 { none, hh, h, l, ll, L, w, I, I32, I64, z, j, t };

struct FormatSpec
{
    bool leftAlign = false;
    bool forceSign = false;
    bool spaceSign = false;
    bool alternate = false;
    bool zeroPad = false;
    bool widthFromArgument = false;
    bool precisionFromArgument = false;
    int32 width = 0;
    int32 precision = -1;  // -1: none given
    SizePrefix size = SizePrefix::none;
    char conversion = 0;   // 0: the format ended inside the directive

    // Zero padding counts only when the text is right-aligned.
    bool padsWithZeros() const { return zeroPad && !leftAlign; }
    std::size_t padding(std::size_t contentLength) const
    {
        const auto wanted = static_cast<std::size_t>(width);
        return wanted > contentLength ? wanted - contentLength : 0;
    }
};

template <typename CharT>
class OutputSink
{
public:
    OutputSink(CharT* buffer, std::size_t capacity) : _buffer(buffer), _capacity(buffer ? capacity : 0) {}
    OutputSink(const OutputSink&) = delete;
    OutputSink& operator=(const OutputSink&) = delete;

    void put(CharT unit)
    {
        if (_length < _capacity) _buffer[_length] = unit;
        ++_length;
    }

    void fill(CharT unit, std::size_t count)
    {
        std::fill_n(_buffer + _length, _storable(count), unit);
        _length += count;
    }

    void putUnits(const CharT* units, std::size_t count)
    {
        std::copy_n(units, _storable(count), _buffer + _length);
        _length += count;
    }

    // The units before the first `stop` unit or zero, whichever comes first;
    // answers where the copy stopped. Scans and stores in one pass without a
    // library call, as literal runs and message texts are short.
    const CharT* putUntil(const CharT* units, CharT stop)
    {
        const std::size_t room = _length >= _capacity ? 0 : _capacity - _length;
        CharT* const out = _buffer + _length;
        std::size_t count = 0;
        auto ends = [stop](CharT unit) { return unit == 0 || unit == stop; };
        // While the room lasts, four units a turn without a room check for each.
        for (; room - count >= 4; count += 4) {
            if (ends(units[count])) return _advancePast(units, count);
            out[count] = units[count];
            if (ends(units[count + 1])) return _advancePast(units, count + 1);
            out[count + 1] = units[count + 1];
            if (ends(units[count + 2])) return _advancePast(units, count + 2);
            out[count + 2] = units[count + 2];
            if (ends(units[count + 3])) return _advancePast(units, count + 3);
            out[count + 3] = units[count + 3];
        }
        for (; !ends(units[count]); ++count) {
            if (count < room) out[count] = units[count];
        }
        return _advancePast(units, count);
    }

    // ASCII text (digits, signs, exponents) widened unit by unit.
    void putAscii(const char* text, std::size_t count)
    {
        std::transform(text, text + _storable(count), _buffer + _length,
                       [](char c) { return static_cast<CharT>(static_cast<unsigned char>(c)); });
        _length += count;
    }

    // Where `count` more units go when all of them fit, else null; advance(count)
    // then takes what was written there.
    CharT* roomFor(std::size_t count)
    {
        return _length <= _capacity && _capacity - _length >= count ? _buffer + _length : nullptr;
    }
    void advance(std::size_t count) { _length += count; }

    std::size_t length() const { return _length; }

    // A character conversion wrote a zero unit: the output may end early. No other
    // conversion writes one (texts stop at their terminator).
    void noteZeroUnit() { _zeroUnitWritten = true; }
    bool zeroUnitWritten() const { return _zeroUnitWritten; }

private:
    const CharT* _advancePast(const CharT* units, std::size_t count)
    {
        _length += count;
        return units + count;
    }

    std::size_t _storable(std::size_t count) const
    {
        return _length >= _capacity ? 0 : std::min(count, _capacity - _length);
    }

    CharT* _buffer;
    std::size_t _capacity;
    std::size_t _length = 0;
    bool _zeroUnitWritten = false;
};

} // namespace QvPrintfEngine
