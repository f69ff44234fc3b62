#pragma once
// Web Proxy Auto-Discovery on Linux: the default detector of DetectAutoProxyUrl
// (AutoProxyDetection.h).
//
// DNS (PROXY_AUTO_DETECT_TYPE_DNS_A): for each search domain of the resolver
// configuration, and then its parent domains down to its registrable domain
// (the Public Suffix List, PublicSuffixList.h), the name "wpad.<domain>" is
// resolved through getAddrInfo; the first that resolves gives
// "http://wpad.<domain>/wpad.dat". "wpad." followed by a public suffix is never
// asked: whoever registers "wpad.co.uk" would serve the proxy script of every
// "corp.example.co.uk". Without a loadable list (logged) only the search
// domains themselves are asked.
// DHCP (PROXY_AUTO_DETECT_TYPE_DHCP): option 252 as the DHCP client recorded it
// in its lease files (DhcpLeaseWpad.h), the files read in their order.
// With both flags DNS is asked first. Where the URL came from is logged at
// level 0.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/PublicSuffixList.h"

namespace platform::net {

struct WpadSearchSources
{
    std::string resolverConfigPath = "/etc/resolv.conf";
    // Lease files of the DHCP client; empty: the dhclient lease files
    // (/var/lib/dhcp/dhclient*.leases), in name order.
    std::vector<std::string> dhcpLeasePaths;
    std::string publicSuffixListPath = PublicSuffixList::kSystemListPath;
};

// 0 and the URL, or ERROR_INTERNET_AUTODETECTION_FAILED (12180).
std::uint32_t searchWpadUrl(std::uint32_t detectFlags, std::string& url);

// The domains whose "wpad." name is tried, in order, without repeats: each
// search domain down to its registrable domain, none that is a public suffix;
// without a list (null) each search domain of two labels or more alone.
std::vector<std::string> wpadCandidateDomains(const std::vector<std::string>& searchDomains,
                                              const PublicSuffixList* suffixes);

// Where the search reads (tests point it at fixtures); answers the previous sources.
WpadSearchSources setWpadSearchSourcesForTesting(WpadSearchSources sources);

}  // namespace platform::net
