/*
 * Computes MD5 incrementally. start loads the initial chaining words, update gathers bytes into
 * 64-byte blocks and hands each full block to _transform, and finish pads the message, appends its
 * bit length and writes the chain out little-endian. The bit counter also gives the number of
 * buffered bytes, so no separate fill count is kept.
 */
#include "runtime/Shared/NewCrypto/QvMd5Context.h"

#include <cstring>

#include "runtime/Shared/Strings/QvSecureZero.h"

namespace {

// floor(|sin(i + 1)| * 2^32), the additive constants of the 64 steps.
constexpr uint32 kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Left-rotation amounts, four per round.
constexpr uint32 kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// count must be 1 to 31, or a shift reaches 32 bits; every kShift entry lies in that range.
constexpr uint32 rotateLeft(uint32 value, uint32 count)
{
    return (value << count) | (value >> (32 - count));
}

void storeLittleEndian(uint32 value, uint8* out)
{
    out[0] = static_cast<uint8>(value);
    out[1] = static_cast<uint8>(value >> 8);
    out[2] = static_cast<uint8>(value >> 16);
    out[3] = static_cast<uint8>(value >> 24);
}

} // namespace

QvMd5Context::~QvMd5Context()
{
    _wipe();
}

void QvMd5Context::start()
{
    _bitCount[0] = 0;
    _bitCount[1] = 0;
    _chain[0] = 0x67452301;
    _chain[1] = 0xefcdab89;
    _chain[2] = 0x98badcfe;
    _chain[3] = 0x10325476;
}

void QvMd5Context::update(const uint8* bytes, std::size_t count)
{
    // The buffered byte count is the byte total modulo 64. For example, after 70 bytes the counter
    // holds 560 bits, 560 >> 3 = 70, and 70 & 0x3F = 6.
    std::size_t used = (_bitCount[0] >> 3) & 0x3F;
    // Bits: the low word takes count << 3, the high word the carry and count >> 29.
    const uint32 lowBits = static_cast<uint32>(count << 3);
    _bitCount[0] += lowBits;
    // When the low word wraps below the amount just added, one carries into the high word.
    if (_bitCount[0] < lowBits) ++_bitCount[1];
    _bitCount[1] += static_cast<uint32>(static_cast<uint64>(count) >> 29);

    std::size_t offset = 0;
    if (used != 0) {
        const std::size_t room = kBlockSize - used;
        // Input that does not complete the block just waits in the buffer.
        if (count < room) {
            std::memcpy(_buffer + used, bytes, count);
            return;
        }
        std::memcpy(_buffer + used, bytes, room);
        _transform(_buffer);
        offset = room;
        used = 0;
    }
    // Whole blocks are hashed straight from the caller's bytes, without copying.
    for (; offset + kBlockSize <= count; offset += kBlockSize) _transform(bytes + offset);
    if (offset < count) std::memcpy(_buffer, bytes + offset, count - offset);
}

void QvMd5Context::finish(uint8* digest)
{
    uint8 length[8];
    // The length is captured before padding, because the padding updates below also raise the
    // counter.
    storeLittleEndian(_bitCount[0], length);
    storeLittleEndian(_bitCount[1], length + 4);

    // Pad with 0x80 and zeros to 56 bytes modulo 64, then the bit count.
    static constexpr uint8 kPadding[kBlockSize] = {0x80};
    const std::size_t used = (_bitCount[0] >> 3) & 0x3F;
    // With 3 bytes buffered, 53 padding bytes reach 56 and the 8 length bytes complete the block.
    // With 60 buffered, 60 bytes reach 120, which is 56 modulo 64. The padding is always 1 to 64
    // bytes, so kPadding is long enough.
    const std::size_t padding = used < 56 ? 56 - used : 120 - used;
    update(kPadding, padding);
    update(length, sizeof length);

    for (int i = 0; i < 4; ++i) storeLittleEndian(_chain[i], digest + 4 * i);
    // The wipe zeroes the chain too, so start must run before another message.
    _wipe();
}

void QvMd5Context::_transform(const uint8* block)
{
    for (int i = 0; i < 16; ++i) {
        _words[i] = static_cast<uint32>(block[4 * i]) | (static_cast<uint32>(block[4 * i + 1]) << 8) |
                    (static_cast<uint32>(block[4 * i + 2]) << 16) | (static_cast<uint32>(block[4 * i + 3]) << 24);
    }
    uint32 a = _chain[0];
    uint32 b = _chain[1];
    uint32 c = _chain[2];
    uint32 d = _chain[3];
    for (uint32 step = 0; step < 64; ++step) {
        const uint32 round = step / 16;
        uint32 mixed = 0;
        uint32 wordIndex = 0;
        // Each round of 16 steps has its own mixing function and its own order of message words.
        // In the last round, for example, step 50 reads word (7 * 50) % 16 = 14.
        switch (round) {
        case 0:
            mixed = (b & c) | (~b & d);
            wordIndex = step;
            break;
        case 1:
            mixed = (d & b) | (~d & c);
            wordIndex = (5 * step + 1) % 16;
            break;
        case 2:
            mixed = b ^ c ^ d;
            wordIndex = (3 * step + 5) % 16;
            break;
        default:
            mixed = c ^ (b | ~d);
            wordIndex = (7 * step) % 16;
            break;
        }
        const uint32 rotated = rotateLeft(a + mixed + kSine[step] + _words[wordIndex], kShift[round][step % 4]);
        // The four words shift one place per step, and only the new b takes the mixed value.
        a = d;
        d = c;
        c = b;
        b += rotated;
    }
    // The block's result is added to the chain rather than replacing it.
    _chain[0] += a;
    _chain[1] += b;
    _chain[2] += c;
    _chain[3] += d;
}

void QvMd5Context::_wipe()
{
    secureZero(_bitCount, sizeof _bitCount);
    secureZero(_chain, sizeof _chain);
    secureZero(_buffer, sizeof _buffer);
    secureZero(_words, sizeof _words);
}
