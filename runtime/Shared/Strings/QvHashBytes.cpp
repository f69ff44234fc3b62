// hashBytes: Bob Jenkins' lookup3 hashlittle (2006, public domain). Words are
// assembled from bytes in little-endian order, so aligned and unaligned inputs
// give the same value on every machine.

#include "runtime/Shared/Strings/QvCRTStrings.h"

namespace {

constexpr uint32 rotate(uint32 value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

void mix(uint32& a, uint32& b, uint32& c)
{
    a -= c; a ^= rotate(c, 4);  c += b;
    b -= a; b ^= rotate(a, 6);  a += c;
    c -= b; c ^= rotate(b, 8);  b += a;
    a -= c; a ^= rotate(c, 16); c += b;
    b -= a; b ^= rotate(a, 19); a += c;
    c -= b; c ^= rotate(b, 4);  b += a;
}

void finalMix(uint32& a, uint32& b, uint32& c)
{
    c ^= b; c -= rotate(b, 14);
    a ^= c; a -= rotate(c, 11);
    b ^= a; b -= rotate(a, 25);
    c ^= b; c -= rotate(b, 16);
    a ^= c; a -= rotate(c, 4);
    b ^= a; b -= rotate(a, 14);
    c ^= b; c -= rotate(b, 24);
}

// Up to four bytes as a little-endian word.
uint32 littleEndianWord(const uint8* bytes, std::size_t count)
{
    uint32 word = 0;
    for (std::size_t index = 0; index < count && index < 4; ++index) {
        word |= static_cast<uint32>(bytes[index]) << (8 * index);
    }
    return word;
}

} // namespace

uint32 hashBytes(const void* bytes, std::size_t byteCount, uint32 seed)
{
    // A null pointer has no bytes to read.
    if (bytes == nullptr) byteCount = 0;
    const auto* cursor = static_cast<const uint8*>(bytes);
    uint32 a = 0xdeadbeef + static_cast<uint32>(byteCount) + seed;
    uint32 b = a;
    uint32 c = a;

    std::size_t remaining = byteCount;
    while (remaining > 12) {
        a += littleEndianWord(cursor, 4);
        b += littleEndianWord(cursor + 4, 4);
        c += littleEndianWord(cursor + 8, 4);
        mix(a, b, c);
        cursor += 12;
        remaining -= 12;
    }
    if (remaining == 0) return c;

    a += littleEndianWord(cursor, remaining);
    if (remaining > 4) b += littleEndianWord(cursor + 4, remaining - 4);
    if (remaining > 8) c += littleEndianWord(cursor + 8, remaining - 8);
    finalMix(a, b, c);
    return c;
}
