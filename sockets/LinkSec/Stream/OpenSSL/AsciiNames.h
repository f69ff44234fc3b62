#pragma once
// Comparisons of DNS names as 8-bit text: ASCII letters ignore case, every
// other byte must be equal.

#include <string_view>

namespace linksec::stream::openssl {

bool equalsIgnoringAsciiCase(std::string_view left, std::string_view right);

} // namespace linksec::stream::openssl
