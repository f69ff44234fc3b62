#pragma once
// Builds one zip record. Zip fields are little-endian, unlike the system's
// other binary formats (QvMemWriter writes big-endian): never mix the two.

#include <cstddef>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"

class ZipFieldWriter
{
public:
    explicit ZipFieldWriter(std::size_t expectedSize) { _bytes.reserve(expectedSize); }

    void putUInt16(uint16 value)
    {
        _bytes.push_back(static_cast<uint8>(value));
        _bytes.push_back(static_cast<uint8>(value >> 8));
    }
    void putUInt32(uint32 value)
    {
        putUInt16(static_cast<uint16>(value));
        putUInt16(static_cast<uint16>(value >> 16));
    }
    void putBytes(const void* bytes, std::size_t count)
    {
        const auto* first = static_cast<const uint8*>(bytes);
        _bytes.insert(_bytes.end(), first, first + count);
    }

    const std::vector<uint8>& bytes() const { return _bytes; }

private:
    std::vector<uint8> _bytes;
};
