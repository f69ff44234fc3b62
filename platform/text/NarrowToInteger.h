#pragma once
// 8-bit number parsing with the C run-time's strtol rules in the "C" locale
// (the stand-in of strtol as the Windows run-time has it: long is 32-bit there).
// The rules are those of WideToInteger.h: leading white space, one sign, the
// "0x" prefix for radix 16 (and radix 0), digits below the radix; bytes above
// 0x7F never belong to a number, whatever the machine's locale.

#include <cstdint>

namespace platform::text {

// *end (when not null) receives the first unused byte, or `text` when no digit
// was read (the result is then 0). Out of range clamps to the int32 limits and
// sets *outOfRange (when not null); a bad radix or a null text gives 0.
std::int32_t narrowToInt32(const char* text, const char** end, int radix, bool* outOfRange = nullptr);

} // namespace platform::text
