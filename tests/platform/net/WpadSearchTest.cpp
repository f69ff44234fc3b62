/*
 * Exercises the automatic proxy URL search, which tries DNS names built from the resolver's search
 * domains and then URLs recorded in DHCP lease files; the parsers for each source are tested too.
 * ScopedWpadSources and ScopedSearchDomains point the search at fixture or temporary files for one
 * scope. InjectedHostNames answers lookups and records which names were asked, and
 * RecordedDiagnostics captures log lines. The search tests set these up before calling detected,
 * so no lookup reaches the machine's own configuration.
 */
#include "platform/net/WpadSearch.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/net/AutoProxyDetection.h"
#include "platform/net/DhcpLeaseWpad.h"
#include "platform/net/ResolverSearchDomains.h"
#include "tests/platform/net/WpadFixtures.h"
#include "tests/support/InjectedHostNames.h"
#include "tests/support/RecordedDiagnostics.h"
#include "tests/support/TemporaryFolder.h"

namespace platform::net {
namespace {

constexpr std::uint32_t kDnsThenDhcp = kAutoProxyDetectTypeDhcp | kAutoProxyDetectTypeDnsA;

using qvtest::RecordedDiagnostics;

// The buffer is 1024 zeroed bytes but only 1023 are offered, so the last byte stays zero and the
// result always reads as a C string. Answer 0 gives the URL, and any other answer gives "error N";
// the raw answer is also handed out through error when it is given.
std::string detected(std::uint32_t flags, std::uint32_t* error = nullptr)
{
    std::array<char, 1024> url{};
    const std::uint32_t answer = detectAutoProxyUrl(url.data(), 1023, flags);
    if (error != nullptr) *error = answer;
    return answer == 0 ? std::string(url.data()) : "error " + std::to_string(answer);
}

TEST(WpadSearchTest, TheFirstResolvingWpadNameOfTheSearchDomainsGivesTheUrl)
{
    ScopedWpadSources sources("resolv.conf", {"dhclient.leases"});
    qvtest::InjectedHostNames names{{"wpad.corp.test", "127.0.0.5"}, {"wpad.other.test", "127.0.0.6"}};
    RecordedDiagnostics log;
    EXPECT_EQ(detected(kDnsThenDhcp), "http://wpad.corp.test/wpad.dat");
    // Each search domain is trimmed one label at a time down to two labels, and lookup stops at
    // the first name that resolves, so wpad.other.test is never asked.
    EXPECT_EQ(names.asked(), (std::vector<std::string>{"wpad.eng.site.corp.test", "wpad.site.corp.test", "wpad.corp.test"}));
    EXPECT_EQ(log.lines, std::vector<std::string>{"0 WPAD: URL from DNS name wpad.corp.test: http://wpad.corp.test/wpad.dat"});
}

TEST(WpadSearchTest, DhcpIsAskedWhenDnsFindsNothingOrIsNotWanted)
{
    struct Case
    {
        const char* name;
        std::string resolverConfig;
        std::vector<std::string> leases;
        std::map<std::string, std::string> names;
        std::uint32_t flags;
        std::string url;
    };
    // Lease files are tried in list order until one yields a URL. With no resolver configuration,
    // nothing is found even though wpad.corp.test would resolve, because the empty lease list
    // becomes a missing file.
    const std::vector<Case> cases = {
        {"dns finds nothing", "resolv.conf", {"dhclient.leases"}, {}, kDnsThenDhcp, "http://pac.corp.test/\"proxy\".pac"},
        {"dhcp only", "resolv.conf", {"dhclient.leases"}, {{"wpad.corp.test", "127.0.0.5"}}, kAutoProxyDetectTypeDhcp,
         "http://pac.corp.test/\"proxy\".pac"},
        {"dns only", "resolv.conf", {"dhclient.leases"}, {}, kAutoProxyDetectTypeDnsA, "error 12180"},
        {"lease files in order", "resolv.conf", {"dhclient-none.leases", "dhclient-unknown.leases", "dhclient.leases"},
         {}, kDnsThenDhcp, "http://w/p.pac"},
        {"no lease records it", "resolv.conf", {"dhclient-none.leases", "no-such.leases"}, {}, kDnsThenDhcp,
         "error 12180"},
        {"missing resolver configuration", "no-such-resolv.conf", {}, {{"wpad.corp.test", "127.0.0.5"}}, kDnsThenDhcp,
         "error 12180"},
    };
    for (const Case& c : cases) {
        ScopedWpadSources sources(c.resolverConfig, c.leases);
        qvtest::InjectedHostNames names(c.names);
        EXPECT_EQ(detected(c.flags), c.url) << c.name;
    }
}

TEST(WpadSearchTest, ATopLevelDomainAloneIsNeverAsked)
{
    // The fixture's only search domain is a bare top-level name, so no name is asked even though
    // wpad.test would resolve.
    ScopedWpadSources sources("resolv-tld-only.conf", {});
    qvtest::InjectedHostNames names{{"wpad.test", "127.0.0.5"}};
    RecordedDiagnostics log;
    EXPECT_EQ(detected(kDnsThenDhcp), "error 12180");
    EXPECT_TRUE(names.asked().empty());
    EXPECT_EQ(log.lines, std::vector<std::string>{"0 WPAD: no URL found"});
}

TEST(WpadSearchTest, CandidateDomainsRunDownToTwoLabelsWithoutRepeats)
{
    // Repeats are dropped: corp.test is not listed a second time under x.corp.test, and the
    // one-label names test and single vanish. Without a suffix list, only the given domains of two
    // or more labels remain, with no parents added.
    const std::optional<PublicSuffixList> suffixes = PublicSuffixList::load(PublicSuffixList::kSystemListPath);
    ASSERT_TRUE(suffixes);
    EXPECT_EQ(wpadCandidateDomains({"a.b.corp.test", "corp.test", "x.corp.test", "test", "single"}, &*suffixes),
              (std::vector<std::string>{"a.b.corp.test", "b.corp.test", "corp.test", "x.corp.test"}));
    EXPECT_TRUE(wpadCandidateDomains({}, &*suffixes).empty());
    EXPECT_EQ(wpadCandidateDomains({"a.b.corp.test", "test"}, nullptr), std::vector<std::string>{"a.b.corp.test"});
}

// Points the search at a resolver configuration of the given search domains.
class ScopedSearchDomains
{
public:
    // Writes a one-line resolver configuration into a temporary folder, points the lease list at a
    // file that is never created, and keeps the previous sources for the destructor to restore.
    explicit ScopedSearchDomains(const std::string& domains, const std::string& suffixList = kSystemSuffixList)
    {
        std::ofstream(_folder.path() / "resolv.conf") << "search " << domains << "\n";
        WpadSearchSources sources;
        sources.resolverConfigPath = (_folder.path() / "resolv.conf").string();
        sources.dhcpLeasePaths = {(_folder.path() / "no-such.leases").string()};
        sources.publicSuffixListPath = suffixList;
        _previous = setWpadSearchSourcesForTesting(sources);
    }
    ~ScopedSearchDomains() { setWpadSearchSourcesForTesting(_previous); }

    static constexpr const char* kSystemSuffixList = PublicSuffixList::kSystemListPath;

private:
    qvtest::TemporaryFolder _folder;
    WpadSearchSources _previous;
};

TEST(WpadSearchTest, NoNameDirectlyUnderAPublicSuffixIsAsked)
{
    struct Case
    {
        std::string searchDomain;
        std::vector<std::string> asked;
    };
    // No name resolves here, so every candidate is asked. Names stop above each public suffix, so
    // co.uk and com are never prefixed, and a search domain that is itself a suffix gives no
    // names.
    const std::vector<Case> cases = {
        {"corp.example.co.uk", {"wpad.corp.example.co.uk", "wpad.example.co.uk"}},
        {"a.b.example.com", {"wpad.a.b.example.com", "wpad.b.example.com", "wpad.example.com"}},
        {"example.com", {"wpad.example.com"}},
        {"co.uk", {}},
        {"corp.test", {"wpad.corp.test"}},
    };
    for (const Case& c : cases) {
        ScopedSearchDomains domains(c.searchDomain);
        qvtest::InjectedHostNames names;
        EXPECT_EQ(detected(kAutoProxyDetectTypeDnsA), "error 12180") << c.searchDomain;
        EXPECT_EQ(names.asked(), c.asked) << c.searchDomain;
    }
}

TEST(WpadSearchTest, AWpadNameUnderAPublicSuffixGivesNoUrl)
{
    ScopedSearchDomains domains("corp.example.co.uk");
    // wpad.co.uk would resolve but is never a candidate, and the lease file does not exist, so no
    // URL comes from either source.
    qvtest::InjectedHostNames names{{"wpad.co.uk", "127.0.0.5"}};
    EXPECT_EQ(detected(kDnsThenDhcp), "error 12180");
}

TEST(WpadSearchTest, WithoutASuffixListOnlyTheSearchDomainItselfIsAsked)
{
    ScopedSearchDomains domains("a.b.example.com", "/nonexistent/public_suffix_list.dafsa");
    qvtest::InjectedHostNames names;
    RecordedDiagnostics log;
    EXPECT_EQ(detected(kAutoProxyDetectTypeDnsA), "error 12180");
    EXPECT_EQ(names.asked(), std::vector<std::string>{"wpad.a.b.example.com"});
    EXPECT_EQ(log.lines, (std::vector<std::string>{"0 WPAD: no public suffix list in /nonexistent/public_suffix_list.dafsa: "
                                                   "only the search domains themselves are asked",
                                                   "0 WPAD: no URL found"}));
}

TEST(ResolverSearchDomainsTest, TheLastSearchOrDomainLineHolds)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> domains;
    };
    // In these cases the last search or domain line wins, names are lowercased and lose a trailing
    // dot, and a hash ends the line. Lines starting with a semicolon and keywords with extra
    // letters are skipped, leading blanks and CRLF are accepted, and a name with a slash, a
    // leading dot or an empty label is dropped on its own.
    const std::vector<Case> cases = {
        {"search a.test b.test\n", {"a.test", "b.test"}},
        {"domain one.test\nsearch two.test\n", {"two.test"}},
        {"search two.test\ndomain one.test", {"one.test"}},
        {"search\tA.Test.  # comment b.test\n", {"a.test"}},
        {"; search commented.test\nnameserver 1.2.3.4\n", {}},
        {"searchx a.test\n search  lead.test\r\n", {"lead.test"}},
        {"search bad/name.test ok.test .dot.test two..dots.test\n", {"ok.test"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseResolverSearchDomains(c.text), c.domains) << c.text;
}

TEST(DhcpLeaseWpadTest, OptionTwoHundredFiftyTwoInItsRecordedForms)
{
    struct Case
    {
        std::string text;
        std::string url;
    };
    // Values may be quoted, with backslash and octal escapes, or written as colon-separated hex
    // bytes, and the last wpad option wins. An escaped zero is accepted only as the final byte and
    // is dropped. An unterminated quote, bad hex, a longer option name, a zero with text after it,
    // an empty result or a missing value all give an empty URL.
    const std::vector<Case> cases = {
        {"lease {\n  option wpad \"http://a.test/wpad.dat\";\n}\n", "http://a.test/wpad.dat"},
        {"  option wpad-url \"http://b.test/x\\\\y\";", "http://b.test/x\\y"},
        {"option proxy-auto-config \"http://c.test/\\101\";", "http://c.test/A"},
        {"option unknown-252 68:74:74:70:3a:2f:2f:64;", "http://d"},
        {"option unknown-252 \"http://e.test/\\000\";", "http://e.test/"},
        {"option wpad \"http://first/\";\noption wpad \"http://second/\";", "http://second/"},
        {"option wpad \"unterminated;", ""},
        {"option wpad 6g:74;", ""},
        {"option wpadx \"http://f/\";", ""},
        {"option wpad \"\\000\";", ""},
        {"option wpad \"a\\000b\";", ""},
        {"option wpad", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(parseDhcpLeaseWpadUrl(c.text), c.url) << c.text;
}

}  // namespace
}  // namespace platform::net
