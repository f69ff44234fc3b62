/*
 * Computes an MD4 digest over a byte span. md4 passes each full 64-byte block to processBlock,
 * then builds one or two padded tail blocks and passes those too. Last, it writes the four state
 * words out low byte first. processBlock reads its block as sixteen little-endian words and runs
 * three rounds of sixteen steps, each round with its own mixing function, word order and
 * rotations, then adds the result into the running state. The message words, tail copy and state
 * are wiped with secureZero once they are no longer needed.
 */
#include "platform/sspi/ntlm/Md4.h"

#include <cstring>

#include "platform/memory/SecureZero.h"

namespace platform::sspi::ntlm {

namespace {

// bits only ever comes from the shift tables (3 to 19), so the right shift by 32 - bits stays
// below the word width.
std::uint32_t rotateLeft(std::uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

std::uint32_t f(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (~x & z); }
std::uint32_t g(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (x & z) | (y & z); }
std::uint32_t h(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }

// Updates state in place; block must point at 64 readable bytes.
void processBlock(std::uint32_t state[4], const std::uint8_t* block)
{
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        // Byte 4i is the low byte, so block bytes 01 02 03 04 give the word 0x04030201.
        x[i] = std::uint32_t{block[4 * i]} | std::uint32_t{block[4 * i + 1]} << 8 |
               std::uint32_t{block[4 * i + 2]} << 16 | std::uint32_t{block[4 * i + 3]} << 24;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    static constexpr int kRound1Shifts[4] = {3, 7, 11, 19};
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t t = rotateLeft(a + f(b, c, d) + x[i], kRound1Shifts[i % 4]);
        // The four registers are rotated instead of naming a target per step, so a always holds
        // the register the next step updates.
        a = d, d = c, c = b, b = t;
    }
    static constexpr int kRound2Order[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    static constexpr int kRound2Shifts[4] = {3, 5, 9, 13};
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t t = rotateLeft(a + g(b, c, d) + x[kRound2Order[i]] + 0x5A827999u, kRound2Shifts[i % 4]);
        a = d, d = c, c = b, b = t;
    }
    static constexpr int kRound3Order[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    static constexpr int kRound3Shifts[4] = {3, 9, 11, 15};
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t t = rotateLeft(a + h(b, c, d) + x[kRound3Order[i]] + 0x6ED9EBA1u, kRound3Shifts[i % 4]);
        a = d, d = c, c = b, b = t;
    }
    // Adding the round results into the incoming state makes each block's output depend on every
    // earlier block.
    state[0] += a, state[1] += b, state[2] += c, state[3] += d;
    platform::memory::secureZero(x, sizeof x);
}

}  // namespace

Md4Digest md4(std::span<const std::uint8_t> data)
{
    std::uint32_t state[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
    std::size_t offset = 0;
    // Subtracting offset from the size, rather than adding 64 to offset, cannot overflow.
    for (; data.size() - offset >= 64; offset += 64) {
        processBlock(state, data.data() + offset);
    }
    // The tail, a 0x80 byte, zeros up to 56 bytes modulo 64, the bit length.
    std::uint8_t tail[128] = {};
    const std::size_t rest = data.size() - offset;
    if (rest > 0) std::memcpy(tail, data.data() + offset, rest);
    tail[rest] = 0x80;
    // With rest 55, 0x80 goes at byte 55 and the length at 56..63, giving one block. With rest 56,
    // the 8-byte length no longer fits after 0x80, so it goes at 120..127 across two blocks.
    const std::size_t tailLength = rest < 56 ? 64 : 128;
    const std::uint64_t bitLength = std::uint64_t{data.size()} * 8;
    for (int i = 0; i < 8; ++i) {
        tail[tailLength - 8 + i] = static_cast<std::uint8_t>(bitLength >> (8 * i));
    }
    for (std::size_t block = 0; block < tailLength; block += 64) {
        processBlock(state, tail + block);
    }

    Md4Digest digest;
    for (int i = 0; i < 16; ++i) {
        // Digest byte i is byte i % 4 of state word i / 4, low byte first.
        digest[i] = static_cast<std::uint8_t>(state[i / 4] >> (8 * (i % 4)));
    }
    platform::memory::secureZero(tail, sizeof tail);
    platform::memory::secureZero(state, sizeof state);
    return digest;
}

}  // namespace platform::sspi::ntlm
