#pragma once
// UTF-16 (char16_t) number parsing with the C run-time's strtol rules: the
// stand-ins of wcstol, wcstoul, _wcstoi64 and _wcstoui64, whose widths follow
// Windows (long is 32-bit there), hence the explicit widths in the names.
//
// Rules shared by all four:
// - Leading white space (space, \t, \n, \v, \f, \r) is skipped, then one "+" or "-".
// - Radix 0 picks 16 after "0x"/"0X", 8 after a leading "0", else 10; radix 16
//   also accepts the "0x"/"0X" prefix. The prefix counts only when a hex digit
//   follows it ("0xg" reads as 0 and ends after the "0").
// - Digits are 0-9 and a-z/A-Z below the radix; parsing stops at the first other
//   character. *end (when end is not null) receives the first unused character,
//   or `text` itself when no digit was read (the result is then 0).
// - A radix other than 0 or 2..36, or a null text, gives 0 and *end = text.
// - Out of range: the signed forms clamp to the type's minimum or maximum by sign,
//   the unsigned forms to their maximum; *outOfRange (when not null) is set to
//   true then and to false otherwise (the ERANGE of the C run-time). The unsigned
//   forms accept a "-" and negate in unsigned arithmetic, as strtoul does.

#include <cstdint>

namespace platform::text {

std::int32_t wideToInt32(const char16_t* text, const char16_t** end, int radix,
                         bool* outOfRange = nullptr);
std::uint32_t wideToUInt32(const char16_t* text, const char16_t** end, int radix,
                           bool* outOfRange = nullptr);
std::int64_t wideToInt64(const char16_t* text, const char16_t** end, int radix,
                         bool* outOfRange = nullptr);
std::uint64_t wideToUInt64(const char16_t* text, const char16_t** end, int radix,
                           bool* outOfRange = nullptr);

} // namespace platform::text
