/*
 * Table tests for the two certificate name checkers. HostNameChecker compares presented names and
 * address bytes against one host, and DefaultNameChecker accepts names under a suffix but no
 * address. Every case must give either no error or eBadCertificate, always with an empty message.
 */
#include "sockets/LinkSec/Stream/OpenSSL/DefaultNameChecker.h"
#include "sockets/LinkSec/Stream/OpenSSL/HostNameChecker.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "tests/support/WideText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace linksec::stream::openssl {
namespace {

struct NameCase {
    const char* checkerName;
    const char* presented;
    bool accepted;
};

// On a mismatch, each case reports the checker and presented text, so the failing row in a long
// list can be found.
void expectCases(const ICertNameChecker& checker, std::initializer_list<NameCase> cases)
{
    for (const NameCase& c : cases) {
        const QvResult result = checker.check(c.presented);
        EXPECT_EQ(result.getCode(), c.accepted ? QvError::eNoError : QvSecurityError::eBadCertificate)
            << c.checkerName << " / " << c.presented;
        EXPECT_EQ(qvtest::message(result), "");
    }
}

TEST(HostNameChecker, ExactNamesAndOneLabelWildcards)
{
    const HostNameChecker checker("a.b.c");
    EXPECT_EQ(checker.getExpectedName(), "a.b.c");
    // Case is ignored. A wildcard counts only as the whole leftmost label and stands for exactly
    // one label, so "*.b.c" matches, but "*.c", "*b.c" and "*.*.c" do not. A trailing dot or an
    // empty name is refused.
    expectCases(checker, {
                             {"a.b.c", "a.b.c", true},
                             {"a.b.c", "A.B.C", true},
                             {"a.b.c", "*.b.c", true},
                             {"a.b.c", "*.B.C", true},
                             {"a.b.c", "*.c", false},
                             {"a.b.c", "*", false},
                             {"a.b.c", "*c", false},
                             {"a.b.c", "*b.c", false},
                             {"a.b.c", "b.c", false},
                             {"a.b.c", "*.x.c", false},
                             {"a.b.c", "a.b.c.", false},
                             {"a.b.c", "", false},
                             {"a.b.c", "*.*.c", false},
                         });
    // For a four-label host the wildcard may replace only the first label: "*.y.b.c" matches and
    // "*.b.c" does not.
    expectCases(HostNameChecker("x.y.b.c"), {{"x.y.b.c", "*.b.c", false}, {"x.y.b.c", "*.y.b.c", true}});
    // An empty host, or one that starts with a dot, matches nothing.
    expectCases(HostNameChecker(""), {{"", "", false}, {"", "*.b.c", false}});
    expectCases(HostNameChecker(".b.c"), {{".b.c", "*.b.c", false}});
    // An IP address host matches no name, wildcard or not: only an address entry can.
    expectCases(HostNameChecker("10.0.0.1"), {
                                                 {"10.0.0.1", "*.0.0.1", false},
                                                 {"10.0.0.1", "*.0.1", false},
                                                 {"10.0.0.1", "10.0.0.1", false},
                                             });
    expectCases(HostNameChecker("::1"), {{"::1", "::1", false}, {"::1", "*.1", false}});
    // Shorthand forms that the name lookup reads as numeric addresses.
    expectCases(HostNameChecker("10.0.1"), {{"10.0.1", "*.0.1", false}, {"10.0.1", "10.0.1", false}});
    expectCases(HostNameChecker("0x7f.0.0.1"), {{"0x7f.0.0.1", "*.0.0.1", false}, {"0x7f.0.0.1", "0x7f.0.0.1", false}});
    expectCases(HostNameChecker("127.1"), {{"127.1", "127.1", false}, {"127.1", "*.1", false}});
    expectCases(HostNameChecker("2130706433"), {{"2130706433", "2130706433", false}});
    expectCases(HostNameChecker("0177.0.0.1"), {{"0177.0.0.1", "0177.0.0.1", false}, {"0177.0.0.1", "*.0.0.1", false}});
}

TEST(HostNameChecker, AddressEntriesMatchOnlyTheSameAddress)
{
    struct AddressCase {
        const char* host;
        std::vector<std::uint8_t> presented;
        bool accepted;
    };
    std::vector<std::uint8_t> loopback6(16, 0);
    loopback6.back() = 1;
    const AddressCase cases[] = {
        {"10.0.0.1", {10, 0, 0, 1}, true},
        {"10.0.0.1", {10, 0, 0, 2}, false},
        {"10.0.0.1", {10, 0, 0}, false},
        {"10.0.0.1", {}, false},
        {"::1", loopback6, true},
        {"::1", {0, 0, 0, 1}, false},
        {"127.0.0.1", loopback6, false},
        {"a.b.c", {10, 0, 0, 1}, false},
        {"10.0.1", {10, 0, 0, 1}, true},
        {"10.0.1", {10, 0, 1, 0}, false},
        {"0x7f.0.0.1", {127, 0, 0, 1}, true},
        {"127.1", {127, 0, 0, 1}, true},
        {"2130706433", {127, 0, 0, 1}, true},
        {"0177.0.0.1", {127, 0, 0, 1}, true},
        {"", {}, false},
    };
    for (const AddressCase& c : cases) {
        EXPECT_EQ(HostNameChecker(c.host).checkAddress(c.presented).getCode(),
                  c.accepted ? QvError::eNoError : QvSecurityError::eBadCertificate)
            << c.host << " / " << c.presented.size() << " bytes";
    }
    // A suffix checker refuses every address entry.
    EXPECT_EQ(DefaultNameChecker(".b.c").checkAddress(std::vector<std::uint8_t>{10, 0, 0, 1}).getCode(),
              QvSecurityError::eBadCertificate);
}

TEST(DefaultNameChecker, SuffixMatchesAndEmptySuffixRefuses)
{
    const DefaultNameChecker checker(".b.c");
    // A suffix checker has no single expected name, so it reports an empty one.
    EXPECT_EQ(checker.getExpectedName(), "");
    // At least one whole label must come before the suffix, so "b.c" and "a.bb.c" fail while
    // "x.y.b.c" passes. An empty suffix refuses everything.
    expectCases(checker, {
                             {".b.c", "a.b.c", true},
                             {".b.c", "X.B.C", true},
                             {".b.c", "x.y.b.c", true},
                             {".b.c", "b.c", false},
                             {".b.c", "a.bb.c", false},
                             {".b.c", "", false},
                         });
    expectCases(DefaultNameChecker(""), {{"", "a.b.c", false}, {"", "", false}});
}

} // namespace
} // namespace linksec::stream::openssl
