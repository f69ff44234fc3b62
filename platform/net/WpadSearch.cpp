/*
 * Finds a proxy-script URL by resolving "wpad." names built from the resolver's search domains,
 * then by reading DHCP lease files. searchWpadUrl copies the current sources under a mutex, so a
 * test swapping them through setWpadSearchSourcesForTesting never changes a search already
 * running. wpadCandidateDomains narrows the search domains to the ones whose wpad name may be
 * asked, using the Public Suffix List when it loads.
 */
#include "platform/net/WpadSearch.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/diagnostics/DiagnosticLog.h"
#include "platform/net/AddressInfo.h"
#include "platform/net/AutoProxyDetection.h"
#include "platform/net/DhcpLeaseWpad.h"
#include "platform/net/PublicSuffixList.h"
#include "platform/net/ResolverSearchDomains.h"

namespace platform::net {

namespace {

// Configuration files are small; a larger one is not read past this.
constexpr std::size_t kMaxConfigBytes = 1024u * 1024u;

// Shared by every thread; lock guards each read and each swap of sources.
struct SearchSourcesSetting
{
    std::mutex lock;
    WpadSearchSources sources;
};

SearchSourcesSetting& sourcesSetting()
{
    // A function-local static is built on first use, with thread-safe initialisation.
    static SearchSourcesSetting setting;
    return setting;
}

WpadSearchSources currentSources()
{
    std::lock_guard guard(sourcesSetting().lock);
    return sourcesSetting().sources;
}

std::string fileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    // Reads at most kMaxConfigBytes in one go; gcount then trims the buffer to what was actually
    // read, so a short file gives its exact text and a missing file gives empty text.
    std::string text(kMaxConfigBytes, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

std::vector<std::string> defaultLeasePaths()
{
    std::vector<std::string> paths;
    std::error_code error;
    // Passing error makes a missing or unreadable /var/lib/dhcp give an empty list instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator("/var/lib/dhcp", error)) {
        const std::string name = entry.path().filename().string();
        // Keeps names such as "dhclient.eth0.leases": they must start with "dhclient" and end in
        // ".leases".
        if (name.rfind("dhclient", 0) == 0 && name.size() > 7 && name.substr(name.size() - 7) == ".leases") {
            paths.push_back(entry.path().string());
        }
    }
    // Directory order is unspecified; sorting makes the files be read in name order.
    std::sort(paths.begin(), paths.end());
    return paths;
}

bool searchDns(const WpadSearchSources& sources, std::string& url)
{
    // When the list cannot load, a null pointer goes to wpadCandidateDomains, which then keeps
    // only the search domains themselves.
    const std::optional<PublicSuffixList> suffixes = PublicSuffixList::load(sources.publicSuffixListPath);
    if (!suffixes) {
        diagnostics::logDiagnostic(0, "WPAD: no public suffix list in " + sources.publicSuffixListPath +
                                          ": only the search domains themselves are asked");
    }
    const std::vector<std::string> domains = wpadCandidateDomains(
        parseResolverSearchDomains(fileText(sources.resolverConfigPath)), suffixes ? &*suffixes : nullptr);
    for (const std::string& domain : domains) {
        const std::string name = "wpad." + domain;
        AddrInfoHints hints;
        std::vector<AddrInfoEntry> addresses;
        // A lookup failure or an empty answer moves on to the next candidate; the first name with
        // any address gives the URL.
        if (getAddrInfo(name.c_str(), nullptr, &hints, addresses) != 0 || addresses.empty()) continue;
        url = "http://" + name + "/wpad.dat";
        diagnostics::logDiagnostic(0, "WPAD: URL from DNS name " + name + ": " + url);
        return true;
    }
    return false;
}

bool searchDhcp(const WpadSearchSources& sources, std::string& url)
{
    // An empty configured list falls back to the dhclient lease files found on disk.
    const std::vector<std::string> paths = sources.dhcpLeasePaths.empty() ? defaultLeasePaths() : sources.dhcpLeasePaths;
    for (const std::string& path : paths) {
        // A missing file reads as empty text and yields no URL, so the next file is tried.
        std::string found = parseDhcpLeaseWpadUrl(fileText(path));
        if (found.empty()) continue;
        url = std::move(found);
        diagnostics::logDiagnostic(0, "WPAD: URL from DHCP option 252 in " + path + ": " + url);
        return true;
    }
    return false;
}

}  // namespace

std::vector<std::string> wpadCandidateDomains(const std::vector<std::string>& searchDomains,
                                              const PublicSuffixList* suffixes)
{
    std::vector<std::string> candidates;
    const auto add = [&candidates](const std::string& domain) {
        // The linear search drops repeats while keeping first-seen order, so a parent shared by
        // two search domains is asked once.
        if (std::find(candidates.begin(), candidates.end(), domain) == candidates.end()) candidates.push_back(domain);
    };
    for (const std::string& searchDomain : searchDomains) {
        if (suffixes == nullptr) {
            // A top-level name alone is never asked.
            if (searchDomain.find('.') != std::string::npos) add(searchDomain);
            continue;
        }
        const std::optional<std::string> registrable = suffixes->registrableDomain(searchDomain);
        // A search domain without a registrable domain is skipped entirely, so nothing built from
        // it is asked.
        if (!registrable) continue;
        std::string domain = searchDomain;
        // For "a.b.example.co.uk" with registrable "example.co.uk", this adds "a.b.example.co.uk"
        // and "b.example.co.uk", then stops when the lengths match; the registrable domain itself
        // is added after the loop.
        while (domain.size() > registrable->size()) {
            add(domain);
            domain = domain.substr(domain.find('.') + 1);
        }
        add(*registrable);
    }
    return candidates;
}

std::uint32_t searchWpadUrl(std::uint32_t detectFlags, std::string& url)
{
    // Cleared first, so a failed search leaves the URL empty.
    url.clear();
    const WpadSearchSources sources = currentSources();
    // DNS is tried first; DHCP is read only when DNS was not asked or found nothing.
    if ((detectFlags & kAutoProxyDetectTypeDnsA) != 0 && searchDns(sources, url)) return 0;
    if ((detectFlags & kAutoProxyDetectTypeDhcp) != 0 && searchDhcp(sources, url)) return 0;
    diagnostics::logDiagnostic(0, "WPAD: no URL found");
    return kErrorInternetAutodetectionFailed;
}

WpadSearchSources setWpadSearchSourcesForTesting(WpadSearchSources sources)
{
    std::lock_guard guard(sourcesSetting().lock);
    // The swap returns the previous sources through the by-value parameter.
    std::swap(sourcesSetting().sources, sources);
    return sources;
}

}  // namespace platform::net
