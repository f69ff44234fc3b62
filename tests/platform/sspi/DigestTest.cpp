/*
 * Tests the Digest pieces. parseDigestChallenge splits a challenge's parameters into fields,
 * chooseQop picks the protection level, digestResponseValue computes the response hash and
 * digestAuthorization writes the full answer. WDigestPackageTest drives the same code through
 * acquireCredentialsHandle and initializeSecurityContext. There the package draws its own client
 * nonce, and the context kept between calls counts how often the nonce is used. Drawn values are
 * checked by extracting them with parameter and recomputing the response from them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sspi/SecurityInterface.h"
#include "platform/sspi/digest/DigestChallenge.h"
#include "platform/sspi/digest/DigestResponse.h"

namespace digest_test {
namespace {

using namespace platform::sspi;
using namespace platform::sspi::digest;

// RFC 2617 section 3.5.
constexpr std::string_view kMufasaChallenge =
    "realm=\"testrealm@host.com\", qop=\"auth,auth-int\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
    "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"";

// Fixed inputs for kMufasaChallenge; nonceCount 1 is written as nc=00000001.
DigestInputs mufasaInputs()
{
    DigestInputs inputs;
    inputs.user = "Mufasa";
    inputs.password = "Circle Of Life";
    inputs.method = "GET";
    inputs.uri = "/dir/index.html";
    inputs.clientNonce = "0a4f113b";
    inputs.nonceCount = 1;
    return inputs;
}

TEST(DigestTest, RfcExampleGivesThePublishedResponse)
{
    const auto challenge = parseDigestChallenge(kMufasaChallenge);
    ASSERT_TRUE(challenge);
    EXPECT_EQ(challenge->realm, "testrealm@host.com");
    EXPECT_EQ(challenge->nonce, "dcd98b7102dd2f0e8b11d0f600bfb0c093");
    EXPECT_EQ(challenge->opaque, "5ccc069c403ebaf9f0171e9517f40e41");
    EXPECT_EQ(challenge->qopOptions, (std::vector<std::string>{"auth", "auth-int"}));

    // When the challenge offers "auth,auth-int", chooseQop picks auth.
    EXPECT_EQ(chooseQop(*challenge), "auth");
    EXPECT_EQ(digestResponseValue(*challenge, mufasaInputs(), "auth"), "6629fae49393a05397450978507c4ef1");
    EXPECT_EQ(digestAuthorization(*challenge, mufasaInputs()),
              "username=\"Mufasa\", realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
              "uri=\"/dir/index.html\", response=\"6629fae49393a05397450978507c4ef1\", "
              "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\", qop=auth, nc=00000001, cnonce=\"0a4f113b\"");
}

TEST(DigestTest, QopAndAlgorithmVariants)
{
    // Reference values computed independently from the RFC 2617 formulas.
    const struct
    {
        const char* what;
        std::string challenge;
        std::string_view bodyDigest;
        std::optional<std::string> response;
    } cases[] = {
        {"auth-int over an empty body", "realm=\"r\", nonce=\"n\", qop=\"auth-int\"", kEmptyBodyDigest,
         "0886401c052d426c2136daa81c1d0b67"},
        {"no qop (RFC 2069)", "realm=\"r\", nonce=\"n\"", kEmptyBodyDigest, "cea74d08dbb70f1cfd428aa5adfcb1ec"},
        {"MD5-sess", "realm=\"r\", nonce=\"n\", qop=auth, algorithm=MD5-sess", kEmptyBodyDigest,
         "34697f1126fee9fb8385db0e33cb4ec5"},
        {"unknown algorithm", "realm=\"r\", nonce=\"n\", qop=auth, algorithm=SHA-512-256", kEmptyBodyDigest,
         std::nullopt},
        {"unknown qop only", "realm=\"r\", nonce=\"n\", qop=\"auth-conf\"", kEmptyBodyDigest, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto challenge = parseDigestChallenge(c.challenge);
        ASSERT_TRUE(challenge) << c.what;
        DigestInputs inputs;
        inputs.user = "u";
        inputs.password = "p";
        inputs.method = "CONNECT";
        inputs.uri = "host:443";
        inputs.bodyDigest = c.bodyDigest;
        inputs.clientNonce = "c";
        // A challenge without qop still yields a response. A nullopt expectation holds whether
        // chooseQop finds nothing usable or digestResponseValue refuses the challenge.
        const std::optional<std::string> qop = chooseQop(*challenge);
        const std::optional<std::string> response =
            qop ? digestResponseValue(*challenge, inputs, *qop) : std::nullopt;
        EXPECT_EQ(response, c.response) << c.what;
    }
}

TEST(DigestTest, ChallengeParserTable)
{
    const struct
    {
        const char* text;
        bool parses;
        std::string realm;
    } cases[] = {
        {"nonce=abc", true, ""},
        {"REALM=\"a \\\"quoted\\\" realm\" , NONCE=\"x\"", true, "a \"quoted\" realm"},
        {"realm=\"r\",,nonce=\"x\",", true, "r"},
        {"realm=\"r\", nonce=\"x\", charset=UTF-8, userhash=false, stale=TRUE", true, "r"},
        {"realm=\"r\"", false, ""},                     // no nonce
        {"realm=\"r, nonce=\"x\"", false, ""},          // unterminated quote
        {"realm=\"r\" nonce=\"x\"", false, ""},         // no comma
        {"realm, nonce=\"x\"", false, ""},              // name without "="
        {"nonce=\"x\", nonce=\"y\"", false, ""},        // twice
        {"nonce=\"x\", realm=", false, ""},             // no value
        {"nonce=\"x\\", false, ""},                     // escape at the end
        {"", false, ""},
    };
    // Parameter names match without case, escaped quotes are unescaped, empty list items are
    // skipped and unknown parameters are ignored. A missing nonce, broken quoting, a missing comma
    // or "=", a repeated name, an empty value or empty input each refuse the whole challenge.
    // realm defaults to empty.
    for (const auto& c : cases) {
        const auto challenge = parseDigestChallenge(c.text);
        EXPECT_EQ(challenge.has_value(), c.parses) << c.text;
        if (challenge) {
            EXPECT_EQ(challenge->realm, c.realm) << c.text;
        }
    }
    // stale's value is matched without regard to case.
    EXPECT_TRUE(parseDigestChallenge("nonce=x, stale=TRUE")->stale);
}

TEST(DigestTest, QuotesInValuesAreEscapedInTheAnswer)
{
    // The realm holds an escaped quote. Parsing unescapes it, and the answer must escape it again.
    auto challenge = *parseDigestChallenge("realm=\"a\\\"b\", nonce=\"n\", qop=auth");
    DigestInputs inputs = mufasaInputs();
    inputs.user = "x\"y\\z";
    const std::string text = *digestAuthorization(challenge, inputs);
    // Both the quote and the backslash in the user name are escaped with a backslash.
    EXPECT_NE(text.find("username=\"x\\\"y\\\\z\""), std::string::npos) << text;
    EXPECT_NE(text.find("realm=\"a\\\"b\""), std::string::npos) << text;
}

// Through the function table: the package's zero-terminated answer.
class WDigestPackageTest : public ::testing::Test
{
protected:
    // Acquires outbound WDigest credentials for the fixture identity. The realm in each answer
    // comes from the challenge, not from the identity's middle argument.
    WDigestPackageTest()
    {
        SecWinntAuthIdentityW identity = authIdentityOf(u"Mufasa", u"ignored", u"Circle Of Life");
        EXPECT_EQ(acquireCredentialsHandle(nullptr, u"WDigest", kSecpkgCredOutbound, nullptr, &identity, nullptr,
                                           nullptr, &_credentials, nullptr),
                  kSecEOk);
    }
    ~WDigestPackageTest() override
    {
        if (!_context.empty()) deleteSecurityContext(&_context);
        freeCredentialsHandle(&_credentials);
    }

    // The challenge, method and body digest go in as three input buffers in that order: the first
    // as the token, the others as package parameters. The output is prefilled with 'X', so on
    // success cbBuffer must count the text plus its terminating zero. The first call creates
    // _context, and later calls pass it back so the same context continues.
    SecurityStatus answer(std::string challenge, std::string method, std::string bodyDigest,
                          const char16_t* target, std::string& text)
    {
        SecBuffer input[3] = {
            {static_cast<std::uint32_t>(challenge.size()), kSecbufferToken, challenge.data()},
            {static_cast<std::uint32_t>(method.size()), kSecbufferPkgParams, method.data()},
            {static_cast<std::uint32_t>(bodyDigest.size()), kSecbufferPkgParams, bodyDigest.data()},
        };
        SecBufferDesc inputs{kSecbufferVersion, 3, input};
        std::vector<char> output(2048, 'X');
        SecBuffer outputBuffer{2048, kSecbufferToken, output.data()};
        SecBufferDesc outputs{kSecbufferVersion, 1, &outputBuffer};
        CtxtHandle* existing = _context.empty() ? nullptr : &_context;
        const SecurityStatus status = initializeSecurityContext(&_credentials, existing, target, kIscReqProxyBindings,
                                                                0, kSecurityNetworkDrep, &inputs, 0, &_context,
                                                                &outputs, nullptr, nullptr);
        text.clear();
        if (status == kSecEOk) {
            // Copies up to the first zero byte, which the package writes after its answer.
            text = output.data();  // zero-terminated
            EXPECT_EQ(outputBuffer.cbBuffer, text.size() + 1);
        }
        return status;
    }

    CredHandle _credentials;
    CtxtHandle _context;
};

// Finds the first "name=" and returns either a quoted value up to the next quote or a bare value
// up to the next comma or the end. For example, "qop=auth, nc=00000001" gives "auth" for qop.
// Because only the first match is used, the result depends on the order of parameters in the text.
std::string parameter(const std::string& text, const std::string& name)
{
    const std::size_t at = text.find(name + "=");
    if (at == std::string::npos) return {};
    std::size_t start = at + name.size() + 1;
    if (text[start] == '"') return text.substr(start + 1, text.find('"', start + 1) - start - 1);
    return text.substr(start, text.find(',', start) - start);
}

TEST_F(WDigestPackageTest, AnswersWithFreshClientNonceAndCountsTheNonce)
{
    std::string first;
    ASSERT_EQ(answer(std::string(kMufasaChallenge), "GET", "", u"/dir/index.html", first), kSecEOk);
    EXPECT_EQ(parameter(first, "uri"), "/dir/index.html");
    EXPECT_EQ(parameter(first, "realm"), "testrealm@host.com") << "the realm is the challenge's";
    EXPECT_EQ(parameter(first, "nc"), "00000001");
    EXPECT_EQ(parameter(first, "qop"), "auth");
    const std::string clientNonce = parameter(first, "cnonce");
    // The package draws a 32-character client nonce.
    EXPECT_EQ(clientNonce.size(), 32u);

    // The response is the RFC formula over the nonce the package drew.
    auto challenge = *parseDigestChallenge(kMufasaChallenge);
    DigestInputs inputs = mufasaInputs();
    inputs.clientNonce = clientNonce;
    // Recomputing the response with the drawn client nonce must reproduce the package's value.
    EXPECT_EQ(parameter(first, "response"), digestResponseValue(challenge, inputs, "auth"));

    std::string second;
    ASSERT_EQ(answer(std::string(kMufasaChallenge), "GET", "", u"/dir/index.html", second), kSecEOk);
    // A second answer in the same context raises nc to 2 and draws a fresh client nonce.
    EXPECT_EQ(parameter(second, "nc"), "00000002");
    EXPECT_NE(parameter(second, "cnonce"), clientNonce);
}

TEST_F(WDigestPackageTest, AuthIntUsesTheBodyDigestGiven)
{
    const std::string challenge = "realm=\"r\", nonce=\"n\", qop=\"auth-int\"";
    const std::string bodyDigest = "0123456789abcdef0123456789abcdef";
    std::string text;
    ASSERT_EQ(answer(challenge, "POST", bodyDigest, u"/upload", text), kSecEOk);
    DigestInputs inputs;
    inputs.user = "Mufasa";
    inputs.password = "Circle Of Life";
    inputs.method = "POST";
    inputs.uri = "/upload";
    inputs.bodyDigest = bodyDigest;
    const std::string clientNonce = parameter(text, "cnonce");
    inputs.clientNonce = clientNonce;
    // For auth-int, the response covers the body digest passed in the third buffer.
    EXPECT_EQ(parameter(text, "response"), digestResponseValue(*parseDigestChallenge(challenge), inputs, "auth-int"));
}

TEST_F(WDigestPackageTest, MissingPartsFailTheStep)
{
    std::string text;
    // A missing nonce, an empty method or a null target each fail the step with
    // kSecEInternalError, and no context is created.
    EXPECT_EQ(answer("realm=\"r\"", "GET", "", u"/", text), kSecEInternalError);
    EXPECT_EQ(answer(std::string(kMufasaChallenge), "", "", u"/", text), kSecEInternalError);
    EXPECT_EQ(answer(std::string(kMufasaChallenge), "GET", "", nullptr, text), kSecEInternalError);
    EXPECT_TRUE(_context.empty());
}

}  // namespace
}  // namespace digest_test
