#pragma once
// The printf engine behind every formatter of the runtime. It gives formats the
// Windows C run-time's meanings on any platform, over UTF-16 (char16_t) and over
// 8-bit texts (char, UTF-8 being the system's 8-bit encoding):
//
// - flags "-", "+", " ", "#", "0"; width and precision as numbers or "*"
//   (a negative "*" width left-aligns, a negative "*" precision is ignored);
// - size prefixes hh, h, l, ll, L, w, I, I32, I64, z, j, t, where "l" is the
//   platform's long, "I"/"z"/"t" pointer-sized, "I64"/"ll"/"L"/"j" 64-bit and
//   "I32" 32-bit; "L" before a floating-point conversion reads a long double;
// - conversions d i u o x X c C s S e E f F g G a A p n %:
//   in the wide engine "%s"/"%ls"/"%ws" take a const char16_t* and "%S"/"%hs" an
//   8-bit text, "%c" a char16_t (promoted to int) and "%C"/"%hc" an 8-bit char;
//   in the narrow engine "%s" and "%c" are 8-bit and "%S"/"%ls" and "%C"/"%lc"
//   wide. Texts are converted between UTF-8 and UTF-16 with U+FFFD for malformed
//   input, a precision never splits a character taken from the other width, and
//   a null text prints "(null)". "0" pads texts and characters with zeros, as
//   the Windows run-time does;
// - "%p" prints upper-case hex padded to the pointer width (16 digits);
// - "%e" and "%g" write at least three exponent digits ("1.000000e+005");
//   "%a" defaults to 13 hexadecimal digits;
// - "%n" is refused: its pointer is consumed and nothing is written through it;
// - an unknown conversion (or a "%" at the end) is copied to the output as it
//   stands and reads no argument.

#include <cstdarg>
#include <cstddef>

namespace QvPrintfEngine {

// Formats into `buffer`, storing at most `capacity` characters and no terminator.
// Returns the length of the whole output, also when only part of it was stored.
// A null format gives 0.
// The arguments are read from a copy: args is left as it was.
template <typename CharT>
std::size_t format(CharT* buffer, std::size_t capacity, const CharT* format, va_list args);

// The whole length, as format answers it, and whether a "%c" or "%C" wrote a zero
// unit. Without one the output holds no zero unit, so a caller that cuts it at its
// first zero need not look for one.
struct Outcome
{
    std::size_t length = 0;
    bool zeroUnitWritten = false;
};
template <typename CharT>
Outcome formatWithOutcome(CharT* buffer, std::size_t capacity, const CharT* format, va_list args);

extern template std::size_t format<char16_t>(char16_t*, std::size_t, const char16_t*, va_list);
extern template std::size_t format<char>(char*, std::size_t, const char*, va_list);
extern template Outcome formatWithOutcome<char16_t>(char16_t*, std::size_t, const char16_t*, va_list);
extern template Outcome formatWithOutcome<char>(char*, std::size_t, const char*, va_list);

} // namespace QvPrintfEngine
