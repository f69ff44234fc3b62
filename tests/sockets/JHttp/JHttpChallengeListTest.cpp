#include "sockets/JHttp/JHttpChallengeList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/WideText.h"

namespace sockets::jhttp {
namespace {

TEST(JHttpChallengeListTest, SplitsWhereANewSchemeStarts)
{
    struct Case
    {
        std::string field;
        std::vector<std::string> challenges;
    };
    const Case cases[] = {
        {"NTLM, Basic realm=\"corp\"", {"NTLM", "Basic realm=\"corp\""}},
        {"Basic realm=\"corp\"", {"Basic realm=\"corp\""}},
        // A comma inside a quoted string, also after an escaped quote, splits nothing.
        {"Basic realm=\"a, b\"", {"Basic realm=\"a, b\""}},
        {"Basic realm=\"say \\\"hi\\\", NTLM\"", {"Basic realm=\"say \\\"hi\\\", NTLM\""}},
        // Parameters after a comma stay with their challenge.
        {"Basic realm=x, charset=UTF-8", {"Basic realm=x, charset=UTF-8"}},
        {"Basic realm = x, charset = UTF-8", {"Basic realm = x, charset = UTF-8"}},
        {"Digest realm=\"r\", nonce=\"n, m\", qop=\"auth,auth-int\", algorithm=MD5, Basic realm=\"x\"",
         {"Digest realm=\"r\", nonce=\"n, m\", qop=\"auth,auth-int\", algorithm=MD5", "Basic realm=\"x\""}},
        // A token ending in "=" before the next scheme.
        {"Negotiate YIIBhgYGKwYBBQUCoA==, Basic realm=\"x\"", {"Negotiate YIIBhgYGKwYBBQUCoA==", "Basic realm=\"x\""}},
        {"NTLM, Negotiate, Basic realm=\"corp\", Digest realm=\"d\", nonce=\"1\"",
         {"NTLM", "Negotiate", "Basic realm=\"corp\"", "Digest realm=\"d\", nonce=\"1\""}},
        // Empty elements and blanks around the challenges go.
        {" , NTLM ,, Basic realm=x ,", {"NTLM", "Basic realm=x"}},
        {"", {}},
        {" , ", {}},
        // An unclosed quote keeps the rest in its challenge.
        {"Basic realm=\"open, NTLM", {"Basic realm=\"open, NTLM"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> split;
        for (const QvString& challenge : splitHttpChallenges(qvtest::qvString(c.field))) {
            split.push_back(qvtest::utf8(challenge));
        }
        EXPECT_EQ(c.challenges, split) << c.field;
    }
}

} // namespace
} // namespace sockets::jhttp
