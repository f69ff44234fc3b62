#pragma once

// The UTF-16 length bound's count over whole blocks of UTF-8 input: one block loop
// for every vector width, over the byte-lane operations of that width (Lanes).

#include <cstddef>

namespace QvTextConversion {

// The bound's counts over whole blocks of the input: adds the continuations that a
// lead takes and the four-byte leads, and answers where the blocks end. A lane of
// -1 subtracted counts one; the lanes are summed before one can overflow. Each
// instruction set's lanes instantiate it in a file built for that set, so that no
// vector of theirs passes through code built without it.
template <typename Lanes>
[[gnu::always_inline]] inline std::size_t countBlocks(const unsigned char* input, std::size_t byteCount,
                                                      std::size_t& taken, std::size_t& pairs)
{
    using Vector = typename Lanes::Vector;
    std::size_t position = 0;
    const Vector zero = Lanes::zero();
    Vector previousContinuations = zero;
    Vector previousLeads = zero;
    Vector previousLongLeads = zero;
    Vector previousFourByteLeads = zero;
    Vector takenLanes = zero;
    Vector pairLanes = zero;
    int rounds = 0;
    for (; byteCount - position >= Lanes::kWidth; position += Lanes::kWidth) {
        // As signed bytes: continuations -128..-65, leads C0-F7 -64..-9, E0-F7 from -32, F0-F7 from -16.
        const Vector block = Lanes::load(input + position);
        const Vector belowF8 = Lanes::less(block, Lanes::splat(-8));
        const Vector continuations = Lanes::less(block, Lanes::splat(-64));
        const Vector leads = Lanes::both(Lanes::greater(block, Lanes::splat(-65)), belowF8);
        const Vector longLeads = Lanes::both(Lanes::greater(block, Lanes::splat(-33)), belowF8);
        const Vector fourByteLeads = Lanes::both(Lanes::greater(block, Lanes::splat(-17)), belowF8);
        const Vector continuationBefore = Lanes::template before<1>(continuations, previousContinuations);
        const Vector continuationTwoBefore = Lanes::template before<2>(continuations, previousContinuations);
        const Vector wanted = Lanes::either(
            Lanes::either(Lanes::template before<1>(leads, previousLeads),
                          Lanes::both(Lanes::template before<2>(longLeads, previousLongLeads), continuationBefore)),
            Lanes::both(Lanes::template before<3>(fourByteLeads, previousFourByteLeads),
                        Lanes::both(continuationTwoBefore, continuationBefore)));
        takenLanes = Lanes::minus(takenLanes, Lanes::both(continuations, wanted));
        pairLanes = Lanes::minus(pairLanes, fourByteLeads);
        previousContinuations = continuations;
        previousLeads = leads;
        previousLongLeads = longLeads;
        previousFourByteLeads = fourByteLeads;
        if (++rounds == 255) {
            taken += Lanes::sum(takenLanes);
            pairs += Lanes::sum(pairLanes);
            takenLanes = zero;
            pairLanes = zero;
            rounds = 0;
        }
    }
    taken += Lanes::sum(takenLanes);
    pairs += Lanes::sum(pairLanes);
    return position;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The block count with 32-byte AVX2 lanes (QvUtf8BlockCountAvx2.cpp, built with
// AVX2 enabled): call it only once the processor is known to have AVX2.
std::size_t countAvx2Blocks(const unsigned char* input, std::size_t byteCount, std::size_t& taken,
                            std::size_t& pairs);
#endif

} // namespace QvTextConversion
