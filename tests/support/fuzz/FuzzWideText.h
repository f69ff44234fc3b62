#pragma once
// The wide text a fuzz target reads from its input: the bytes as little-endian
// UTF-16 code units (an odd last byte is dropped), without the zero units that would
// end a QvChar text early.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qvtest {

inline std::u16string fuzzWideText(const uint8_t* data, size_t size)
{
    std::u16string units;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char16_t unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (unit != 0) units.push_back(unit);
    }
    return units;
}

} // namespace qvtest
