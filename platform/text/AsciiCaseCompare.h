#pragma once
// Case-insensitive comparison of 8-bit texts, as the Windows C run-time's
// _stricmp and _strnicmp do in the "C" locale: only A-Z and a-z are folded,
// every byte is compared as an unsigned value after folding to lower case.
// The machine's locale never changes the answer.

#include <cstddef>

namespace platform::text {

// Negative, 0 or positive as a sorts before, equal to or after b. Both non-null.
int compareAsciiNoCase(const char* a, const char* b);
// The same over at most `count` bytes (stops earlier at a terminating zero).
int compareAsciiNoCase(const char* a, const char* b, std::size_t count);

} // namespace platform::text
