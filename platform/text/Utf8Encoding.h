#pragma once
// Encoding of one code point as UTF-8, shared by the conversions that write
// into an ordinary string and those that write into a wiped secret buffer.

#include <cstddef>
#include <cstdint>

namespace platform::text {

// Bytes the code point takes in UTF-8 (1 to 4).
constexpr std::size_t utf8Length(char32_t codePoint)
{
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

// Writes the code point's UTF-8 bytes at out (room for 4) and answers how many.
inline std::size_t encodeUtf8(char32_t codePoint, std::uint8_t* out)
{
    const std::size_t length = utf8Length(codePoint);
    switch (length) {
    case 1:
        out[0] = static_cast<std::uint8_t>(codePoint);
        break;
    case 2:
        out[0] = static_cast<std::uint8_t>(0xC0 | (codePoint >> 6));
        out[1] = static_cast<std::uint8_t>(0x80 | (codePoint & 0x3F));
        break;
    case 3:
        out[0] = static_cast<std::uint8_t>(0xE0 | (codePoint >> 12));
        out[1] = static_cast<std::uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
        out[2] = static_cast<std::uint8_t>(0x80 | (codePoint & 0x3F));
        break;
    default:
        out[0] = static_cast<std::uint8_t>(0xF0 | (codePoint >> 18));
        out[1] = static_cast<std::uint8_t>(0x80 | ((codePoint >> 12) & 0x3F));
        out[2] = static_cast<std::uint8_t>(0x80 | ((codePoint >> 6) & 0x3F));
        out[3] = static_cast<std::uint8_t>(0x80 | (codePoint & 0x3F));
        break;
    }
    return length;
}

}  // namespace platform::text
