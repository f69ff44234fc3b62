/*
 * Both overloads share one loop that folds each byte to lower case and returns the first
 * difference of the unsigned values. The two-argument form passes SIZE_MAX, so only a terminator
 * stops it.
 */
#include "platform/text/AsciiCaseCompare.h"

#include <cstdint>

namespace platform::text {

namespace {

int foldToLower(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte;
}

} // namespace

int compareAsciiNoCase(const char* a, const char* b)
{
    return compareAsciiNoCase(a, b, SIZE_MAX);
}

int compareAsciiNoCase(const char* a, const char* b, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const int left = foldToLower(a[i]);
        const int right = foldToLower(b[i]);
        if (left != right) return left - right;
        if (left == 0) return 0;
    }
    return 0;
}

} // namespace platform::text
