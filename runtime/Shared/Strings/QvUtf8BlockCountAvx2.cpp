// The UTF-16 length bound's block count with 32-byte AVX2 lanes. This file alone
// is built with AVX2 enabled (runtime/CMakeLists.txt), and it defines no name with
// outside linkage but countAvx2Blocks, so that no AVX2 code stands in for a
// baseline copy of an inline function: the caller checks the processor first.

#include "runtime/Shared/Strings/QvUtf8BlockCount.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace QvTextConversion {

namespace {

// Lanes hold flags, 0 or 0xFF; compares treat the bytes as signed.
struct Avx2Lanes
{
    using Vector = __m256i;
    static constexpr std::size_t kWidth = 32;

    static Vector zero() { return _mm256_setzero_si256(); }
    static Vector load(const unsigned char* bytes) { return _mm256_loadu_si256(reinterpret_cast<const Vector*>(bytes)); }
    static Vector splat(signed char value) { return _mm256_set1_epi8(value); }
    static Vector less(Vector left, Vector right) { return _mm256_cmpgt_epi8(right, left); }
    static Vector greater(Vector left, Vector right) { return _mm256_cmpgt_epi8(left, right); }
    static Vector both(Vector left, Vector right) { return _mm256_and_si256(left, right); }
    static Vector either(Vector left, Vector right) { return _mm256_or_si256(left, right); }
    static Vector minus(Vector left, Vector right) { return _mm256_sub_epi8(left, right); }
    // Byte shifts stay within 128-bit halves: alignr over the block and the halves
    // between it and the one before.
    template <int Count>
    static Vector before(Vector current, Vector previous)
    {
        return _mm256_alignr_epi8(current, _mm256_permute2x128_si256(previous, current, 0x21), 16 - Count);
    }
    static std::size_t sum(Vector lanes)
    {
        const Vector sums = _mm256_sad_epu8(lanes, zero());
        return static_cast<std::size_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                                        _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
    }
};

} // namespace

std::size_t countAvx2Blocks(const unsigned char* input, std::size_t byteCount, std::size_t& taken,
                            std::size_t& pairs)
{
    return countBlocks<Avx2Lanes>(input, byteCount, taken, pairs);
}

} // namespace QvTextConversion
#endif
