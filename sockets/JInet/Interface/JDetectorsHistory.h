#pragma once
// Which proxy sources and detectors reported a proxy or a connection method:
// two words with the same bit meanings. Sniffers start a history with their own
// source bit in the first word and 0 in the second.

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jinet {

class JDetectorsHistory
{
public:
    // Source bits. Bits above kSafariScript have neither name nor letter.
    static constexpr uint32 kIE = 0x0001;
    static constexpr uint32 kNetscape = 0x0002;
    static constexpr uint32 kRegistry = 0x0004;
    static constexpr uint32 kDynamic = 0x0008;
    static constexpr uint32 kIEScript = 0x0010;
    static constexpr uint32 kNetscapeScript = 0x0020;
    static constexpr uint32 kWpad = 0x0040;
    static constexpr uint32 kTransparent = 0x0080;
    static constexpr uint32 kUser = 0x0100;
    static constexpr uint32 kWinCeConnectionManager = 0x0200;
    static constexpr uint32 kFirefox = 0x0400;
    static constexpr uint32 kFirefoxScript = 0x0800;
    static constexpr uint32 kSafari = 0x1000;
    static constexpr uint32 kSafariScript = 0x2000;

    constexpr JDetectorsHistory() = default;
    constexpr JDetectorsHistory(uint32 first, uint32 second) : _first(first), _second(second) {}

    constexpr JDetectorsHistory operator|(const JDetectorsHistory& other) const
    {
        return JDetectorsHistory(_first | other._first, _second | other._second);
    }
    constexpr JDetectorsHistory& operator|=(const JDetectorsHistory& other)
    {
        _first |= other._first;
        _second |= other._second;
        return *this;
    }
    constexpr bool operator==(const JDetectorsHistory&) const = default;

    constexpr uint32 getFirst() const { return _first; }
    constexpr uint32 getSecond() const { return _second; }
    // Every source that appears in either word.
    constexpr uint32 getAll() const { return _first | _second; }

    // The source names of the first word's bits in bit order, joined by ";"
    // ("IE;Registry;WPAD"), or "None" for 0. The second word is not shown.
    QvString toString() const;
    // The letters of the first word's bits in bit order ("IPiPn"), or "_" for 0;
    // when the second word is not 0, ";" and its letters in lower case follow
    // ("_;f").
    QvString toCode() const;

private:
    uint32 _first = 0;
    uint32 _second = 0;
};

} // namespace sockets::jinet
