// libFuzzer target for the resolver configuration reader: resolv.conf is
// written by other programs (network managers, DHCP clients, users), so any
// bytes must give a list of plain host names and no fault.
// Built and run by scripts/fuzz.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/ResolverSearchDomains.h"
#include "platform/net/WpadSearch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto domains = platform::net::parseResolverSearchDomains(text);
    for (const std::string& domain : domains) {
        if (domain.empty() || domain.front() == '.' || domain.back() == '.') std::abort();
        for (char c : domain) {
            const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
            if (!allowed) std::abort();
        }
    }
    // Every candidate keeps at least two labels, with the list and without.
    static const std::optional<platform::net::PublicSuffixList> suffixes =
        platform::net::PublicSuffixList::load(platform::net::PublicSuffixList::kSystemListPath);
    const platform::net::PublicSuffixList* const lists[] = {suffixes ? &*suffixes : nullptr, nullptr};
    for (const platform::net::PublicSuffixList* list : lists) {
        for (const std::string& candidate : platform::net::wpadCandidateDomains(domains, list)) {
            if (candidate.find('.') == std::string::npos) std::abort();
        }
    }
    return 0;
}
