#pragma once
// The DNS search list of a resolver configuration (resolv.conf): the names of
// the last "search" or "domain" line, which replace each other as the
// resolver reads them. Comments start with "#" or ";"; names lose a trailing
// dot and are lower-cased; names with characters that no host name holds are
// dropped.

#include <string>
#include <string_view>
#include <vector>

namespace platform::net {

std::vector<std::string> parseResolverSearchDomains(std::string_view configText);

}  // namespace platform::net
