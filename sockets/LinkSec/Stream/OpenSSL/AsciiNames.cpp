/*
 * Compares two names byte by byte after folding only A to Z to lower case, so every other byte,
 * non-ASCII included, must match exactly.
 */
#include "sockets/LinkSec/Stream/OpenSSL/AsciiNames.h"

namespace linksec::stream::openssl {

namespace {
char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

bool equalsIgnoringAsciiCase(std::string_view left, std::string_view right)
{
    if (left.size() != right.size())
        return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (lowerAscii(left[i]) != lowerAscii(right[i]))
            return false;
    }
    return true;
}

} // namespace linksec::stream::openssl
