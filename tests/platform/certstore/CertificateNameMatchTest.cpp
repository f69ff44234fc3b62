#include "platform/certstore/CertificateNameMatch.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::certstore {
namespace {

TEST(CertificateNameMatchTest, ComparesHostAndCommonName)
{
    struct Case {
        std::u16string host;
        std::u16string name;
        bool matches;
    };
    const Case cases[] = {
        {u"a.b.c", u"a.b.c", true},
        {u"A.B.C", u"a.b.c", true},  // DNS names ignore ASCII case
        {u"a.b.c", u"A.b.C", true},
        {u"a.b.c", u"*.b.c", true},
        {u"A.b.C", u"*.B.c", true},
        {u"b.c", u"*.c", true},  // one label, whatever the rest
        {u"*.b.c", u"*.b.c", true},  // a name equal to the host matches whatever its form
        {u"x.y.b.c", u"*.b.c", false},  // the star covers exactly one label
        {u"b.c", u"*.b.c", false},
        {u".b.c", u"*.b.c", false},  // empty first label
        {u"bc", u"*.bc", false},
        {u"a.b.c", u"*.c", false},
        {u"a.b.c", u"*c", false},
        {u"a.b.c", u"a*.b.c", false},
        {u"a.", u"*.", false},  // nothing after the star's dot
        {u"a.b.c", u"a.b.c.", false},
        {u"a.b.c", u"a.b.cd", false},
        {u"\u00e4.b.c", u"\u00c4.b.c", false},  // only ASCII letters fold
        {u"a.b.c", u"", false},
        {u"", u"", false},  // no name, no match
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hostMatchesCommonName(c.host, c.name), c.matches)
            << std::string(c.host.begin(), c.host.end()) << " vs " << std::string(c.name.begin(), c.name.end());
    }
}

}  // namespace
}  // namespace platform::certstore
