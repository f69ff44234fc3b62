#pragma once
// The 128-bit id by which a plugin or the services manager hands out one of its
// interfaces. Ids are written as four 32-bit words, {27dc63c3-4c019320-...}; each
// word is stored little-endian and the words one after the other, so
// {edfb843e-...} begins with the bytes 3e 84 fb ed. Two ids are equal when all
// 16 bytes are.

#include <array>
#include <compare>

#include "runtime/Shared/Code/QvTypes.h"

class InterfaceId
{
public:
    constexpr InterfaceId(uint32 word0, uint32 word1, uint32 word2, uint32 word3)
        : _bytes{littleEndian(word0, 0), littleEndian(word0, 1), littleEndian(word0, 2), littleEndian(word0, 3),
                 littleEndian(word1, 0), littleEndian(word1, 1), littleEndian(word1, 2), littleEndian(word1, 3),
                 littleEndian(word2, 0), littleEndian(word2, 1), littleEndian(word2, 2), littleEndian(word2, 3),
                 littleEndian(word3, 0), littleEndian(word3, 1), littleEndian(word3, 2), littleEndian(word3, 3)}
    {
    }

    constexpr const std::array<uint8, 16>& getBytes() const { return _bytes; }

    friend constexpr bool operator==(const InterfaceId&, const InterfaceId&) = default;
    friend constexpr auto operator<=>(const InterfaceId&, const InterfaceId&) = default;

private:
    static constexpr uint8 littleEndian(uint32 word, int byteIndex)
    {
        return static_cast<uint8>(word >> (8 * byteIndex));
    }

    std::array<uint8, 16> _bytes;
};
