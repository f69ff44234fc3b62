/*
 * Computes the Digest response with OpenSSL's EVP MD5 and writes the Authorization parameters
 * around it. digestAuthorization picks the qop with chooseQop. digestResponseValue then chains
 * HA1, HA2 and the response through md5Hex, and the fields are appended in a fixed order by
 * appendQuoted or appendPlain. Intermediate hashes are held in HexDigest objects, which wipe
 * themselves when they go out of scope.
 */
#include "platform/sspi/digest/DigestResponse.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <initializer_list>
#include <memory>

#include "platform/memory/SecureZero.h"

namespace platform::sspi::digest {

namespace {

bool equalsIgnoringAsciiCase(std::string_view left, std::string_view right)
{
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; };
        if (lower(left[i]) != lower(right[i])) return false;
    }
    return true;
}

// A 32-character lower-case hexadecimal MD5 that wipes itself: HA1 is as good
// as the password for this realm.
struct HexDigest
{
    std::array<char, 32> text{};
    ~HexDigest() { platform::memory::secureZero(text.data(), text.size()); }
    std::string_view view() const { return {text.data(), text.size()}; }
};

// MD5 over the parts joined with ':'.
bool md5Hex(std::initializer_list<std::string_view> parts, HexDigest& out)
{
    // Every step is chained through done, so no OpenSSL call runs after the first failure. The
    // parts {"u", "r", "p"} hash the bytes u:r:p.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    bool done = context && EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) == 1;
    bool first = true;
    for (std::string_view part : parts) {
        if (!first) done = done && EVP_DigestUpdate(context.get(), ":", 1) == 1;
        done = done && EVP_DigestUpdate(context.get(), part.data(), part.size()) == 1;
        first = false;
    }
    unsigned char digest[16];
    unsigned int length = 0;
    done = done && EVP_DigestFinal_ex(context.get(), digest, &length) == 1 && length == sizeof digest;
    static constexpr char kHex[] = "0123456789abcdef";
    // The hex is written even when done is false; every caller checks the result and drops the
    // text in that case.
    for (int i = 0; i < 16; ++i) {
        out.text[2 * i] = kHex[digest[i] >> 4];
        out.text[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    platform::memory::secureZero(digest, sizeof digest);
    return done;
}

void appendQuoted(std::string& out, std::string_view name, std::string_view value)
{
    // Each field after the first is preceded by ", ". Inside the quotes a quote or backslash is
    // escaped, so the value a"b is written as "a\"b".
    if (!out.empty()) out += ", ";
    out.append(name).append("=\"");
    for (char c : value) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

void appendPlain(std::string& out, std::string_view name, std::string_view value)
{
    if (!out.empty()) out += ", ";
    out.append(name).append("=").append(value);
}

}  // namespace

std::optional<std::string> chooseQop(const DigestChallenge& challenge)
{
    // A challenge with no qop list gets the older exchange without qop, marked by the empty
    // string.
    if (challenge.qopOptions.empty()) return std::string();
    // The preference order decides, not the challenge's order: ["auth-int", "AUTH"] gives "auth".
    // The result is in lower case, so the later exact comparison with "auth-int" matches.
    for (std::string_view preferred : {"auth", "auth-int"}) {
        for (const std::string& option : challenge.qopOptions) {
            if (equalsIgnoringAsciiCase(option, preferred)) return std::string(preferred);
        }
    }
    return std::nullopt;
}

std::optional<std::string> digestResponseValue(const DigestChallenge& challenge, const DigestInputs& inputs,
                                               std::string_view qop)
{
    // A missing algorithm counts as MD5; any name other than MD5 or MD5-sess, in any case, gives
    // nothing.
    const std::string algorithm = challenge.algorithm.value_or("MD5");
    const bool session = equalsIgnoringAsciiCase(algorithm, "MD5-sess");
    if (!session && !equalsIgnoringAsciiCase(algorithm, "MD5")) return std::nullopt;

    HexDigest ha1;
    if (!md5Hex({inputs.user, challenge.realm, inputs.password}, ha1)) return std::nullopt;
    if (session) {
        HexDigest userKey;
        // MD5-sess turns HA1 into MD5(HA1:nonce:cnonce). The copy keeps the first hash as an input
        // while ha1 receives the session key.
        userKey.text = ha1.text;
        if (!md5Hex({userKey.view(), challenge.nonce, inputs.clientNonce}, ha1)) return std::nullopt;
    }
    HexDigest ha2;
    // HA2 covers method and URI; with auth-int it also covers the body digest, as in MD5 of
    // "GET:/index:" followed by the body digest.
    bool hashed = qop == "auth-int" ? md5Hex({inputs.method, inputs.uri, inputs.bodyDigest}, ha2)
                                          : md5Hex({inputs.method, inputs.uri}, ha2);
    if (!hashed) return std::nullopt;

    HexDigest response;
    if (qop.empty()) {
        hashed = md5Hex({ha1.view(), challenge.nonce, ha2.view()}, response);
    } else {
        char nonceCount[9];
        // Eight hex digits plus the terminator fill the nine-byte buffer for any 32-bit count: 1
        // gives 00000001 and 255 gives 000000ff.
        std::snprintf(nonceCount, sizeof nonceCount, "%08x", inputs.nonceCount);
        hashed = md5Hex({ha1.view(), challenge.nonce, nonceCount, inputs.clientNonce, qop, ha2.view()}, response);
    }
    if (!hashed) return std::nullopt;
    return std::string(response.view());
}

std::optional<std::string> digestAuthorization(const DigestChallenge& challenge, const DigestInputs& inputs)
{
    const std::optional<std::string> qop = chooseQop(challenge);
    if (!qop) return std::nullopt;
    const std::optional<std::string> response = digestResponseValue(challenge, inputs, *qop);
    if (!response) return std::nullopt;

    std::string text;
    appendQuoted(text, "username", inputs.user);
    appendQuoted(text, "realm", challenge.realm);
    appendQuoted(text, "nonce", challenge.nonce);
    appendQuoted(text, "uri", inputs.uri);
    // The algorithm is echoed as sent and unquoted. qop and nc are unquoted too; every other value
    // is quoted.
    if (challenge.algorithm) appendPlain(text, "algorithm", *challenge.algorithm);
    appendQuoted(text, "response", *response);
    if (challenge.opaque) appendQuoted(text, "opaque", *challenge.opaque);
    if (!qop->empty()) {
        char nonceCount[9];
        std::snprintf(nonceCount, sizeof nonceCount, "%08x", inputs.nonceCount);
        appendPlain(text, "qop", *qop);
        appendPlain(text, "nc", nonceCount);
        appendQuoted(text, "cnonce", inputs.clientNonce);
    }
    return text;
}

}  // namespace platform::sspi::digest
