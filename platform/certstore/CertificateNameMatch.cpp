/*
 * Compares a host with a certificate common name: exact equality ignoring ASCII case, or else a
 * wildcard that stands for exactly one leading label of the host.
 */
#include "platform/certstore/CertificateNameMatch.h"

#include <algorithm>

namespace platform::certstore {

namespace {

char16_t asciiLower(char16_t c)
{
    // Only A to Z are folded; non-ASCII letters must match exactly.
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool equalIgnoringAsciiCase(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return asciiLower(x) == asciiLower(y); });
}

}  // namespace

bool hostMatchesCommonName(std::u16string_view host, std::u16string_view name)
{
    if (name.empty()) {
        return false;  // a certificate without a common name names no host
    }
    if (equalIgnoringAsciiCase(host, name)) {
        return true;
    }
    constexpr std::u16string_view kWildcardPrefix = u"*.";
    if (!name.starts_with(kWildcardPrefix) || name.size() == kWildcardPrefix.size()) {
        return false;
    }
    const std::size_t firstDot = host.find(u'.');
    // A host with no dot, or one starting with a dot, has no first label for the wildcard to
    // cover, so ".b.c" never matches "*.b.c".
    if (firstDot == std::u16string_view::npos || firstDot == 0) {
        return false;
    }
    return equalIgnoringAsciiCase(host.substr(firstDot + 1), name.substr(kWildcardPrefix.size()));
}

}  // namespace platform::certstore
