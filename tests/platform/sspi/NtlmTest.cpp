/*
 * Checks the NTLM code against fixed values: MD4 digests, the NTLMv2 key, proof, session key and
 * LM response of the published example, the upper-casing of user names, and the byte layout of the
 * NEGOTIATE, CHALLENGE and AUTHENTICATE messages. The helpers build a CHALLENGE message byte by
 * byte and read little-endian fields back out of produced messages. Each test compares against
 * bytes it laid out itself. The example's server and client challenges and target information feed
 * both the crypto tests and the message tests, so both must produce the same client blob.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/sspi/SecurityInterface.h"
#include "platform/sspi/ntlm/Md4.h"
#include "platform/sspi/ntlm/NtlmCrypto.h"
#include "platform/sspi/ntlm/NtlmMessages.h"

namespace ntlm_test {
namespace {

using namespace platform::sspi;
using namespace platform::sspi::ntlm;

// Gives two lower-case hex digits per byte, high nibble first, so a digest compares as its usual
// printed string. An empty span gives "".
std::string hex(std::span<const std::uint8_t> bytes)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : bytes) {
        text.push_back(kHex[byte >> 4]);
        text.push_back(kHex[byte & 0x0F]);
    }
    return text;
}

// Copies the characters as bytes with no terminator added. An embedded NUL, as in the signature,
// is kept because the view carries its own length.
std::vector<std::uint8_t> bytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

// Encodes as UTF-16LE, low byte first for each code unit, so u"A" gives 41 00. A character outside
// the BMP is already a surrogate pair in the view and comes out as four bytes.
std::vector<std::uint8_t> utf16(std::u16string_view text)
{
    std::vector<std::uint8_t> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return bytes;
}

std::uint32_t read32(const std::vector<std::uint8_t>& message, std::size_t at)
{
    // Reads little-endian. The top byte is widened to 32 bits before the shift by 24, since the
    // promoted int would overflow for bytes of 0x80 and above.
    return message[at] | message[at + 1] << 8 | message[at + 2] << 16 | std::uint32_t{message[at + 3]} << 24;
}

// A (length, maximum length, offset) field of a message.
std::vector<std::uint8_t> fieldAt(const std::vector<std::uint8_t>& message, std::size_t at)
{
    // Length and maximum length are 16-bit little-endian and the offset is 32-bit. The messages
    // built here write the same value into both lengths, which the expectation checks.
    const std::size_t length = message[at] | message[at + 1] << 8;
    EXPECT_EQ(length, std::size_t(message[at + 2] | message[at + 3] << 8)) << "maximum length at " << at;
    const std::size_t offset = read32(message, at + 4);
    EXPECT_LE(offset + length, message.size()) << "field at " << at;
    return {message.begin() + offset, message.begin() + offset + length};
}

// The NTLMv2 example of the published protocol documentation: user "User",
// domain "Domain", password "Password", server challenge 0123456789abcdef,
// client challenge aa.., time 0, target information of "Domain" and "Server".
const ServerChallenge kServerChallenge = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
const ClientChallenge kClientChallenge = {0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa, 0xaa};

std::vector<std::uint8_t> exampleTargetInfo()
{
    // Each AV pair is a 16-bit id and a 16-bit byte length, both little-endian. 0x0c is 12, the
    // UTF-16 size of six characters.
    std::vector<std::uint8_t> info = {0x02, 0x00, 0x0c, 0x00};
    const auto domain = utf16(u"Domain");
    info.insert(info.end(), domain.begin(), domain.end());
    info.insert(info.end(), {0x01, 0x00, 0x0c, 0x00});
    const auto server = utf16(u"Server");
    info.insert(info.end(), server.begin(), server.end());
    // An id and length of zero end the list, which is 36 bytes in all.
    info.insert(info.end(), {0x00, 0x00, 0x00, 0x00});
    return info;
}

// A CHALLENGE message with the example's server challenge and target information.
std::vector<std::uint8_t> exampleChallengeMessage(std::uint32_t flags = 0xe28a8233)
{
    // The layout is signature (8), type (4), target name field (8 at 12), flags (4 at 20), server
    // challenge (8 at 24), eight zero bytes, and target info field (8 at 40). The payload starts
    // at 48 with the 12-byte name, then the 36 bytes of target information from 60, for 96 bytes
    // in all.
    const auto targetName = utf16(u"Domain");
    const auto targetInfo = exampleTargetInfo();
    std::vector<std::uint8_t> message = bytesOf(std::string_view("NTLMSSP\0", 8));
    auto put32 = [&](std::uint32_t value) {
        for (int i = 0; i < 4; ++i) message.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    // Writes the length twice, as length and as maximum length, then the 32-bit offset.
    auto putField = [&](std::size_t length, std::size_t offset) {
        message.push_back(static_cast<std::uint8_t>(length));
        message.push_back(static_cast<std::uint8_t>(length >> 8));
        message.push_back(static_cast<std::uint8_t>(length));
        message.push_back(static_cast<std::uint8_t>(length >> 8));
        put32(static_cast<std::uint32_t>(offset));
    };
    put32(2);
    putField(targetName.size(), 48);
    put32(flags);
    message.insert(message.end(), kServerChallenge.begin(), kServerChallenge.end());
    // Eight zero bytes fill offsets 32 to 39, ahead of the target information field.
    message.insert(message.end(), 8, 0);
    putField(targetInfo.size(), 48 + targetName.size());
    message.insert(message.end(), targetName.begin(), targetName.end());
    message.insert(message.end(), targetInfo.begin(), targetInfo.end());
    return message;
}

TEST(NtlmTest, Md4MatchesTheRfcTestSuite)
{
    const struct
    {
        std::string input;
        std::string_view digest;
    } cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
        // Padding that needs a second block, and exactly one block (OpenSSL's legacy MD4).
        {std::string(60, 'a'), "8c6b85becab240ca5db17955c4d39782"},
        {std::string(64, 'a'), "52f5076fabd22680234a3fa9f9dc5732"},
    };
    for (const auto& c : cases) {
        const auto input = bytesOf(c.input);
        EXPECT_EQ(hex(md4(input)), c.digest) << c.input;
    }
}

// The steps chain as the protocol does: password to NT hash, NT hash with user and domain to the
// response key, key with server challenge and client blob to the proof, and key with proof to the
// session base key. Each intermediate value is compared, so a failure points at the step that
// broke.
TEST(NtlmTest, NtlmV2ComputationsMatchThePublishedExample)
{
    const NtlmKey hash = ntHash(u"Password");
    EXPECT_EQ(hex(hash.bytes), "a4f49c406510bdcab6824ee7c30fd852");
    const NtlmKey responseKey = ntowfV2(hash, u"User", u"Domain");
    EXPECT_EQ(hex(responseKey.bytes), "0c868a403bfd7a93a3001ef22ef02e3f");

    // Time 0 and the client challenge of aa bytes are the example's values. The target information
    // must match the example byte for byte for the proof to match.
    const std::vector<std::uint8_t> blob = clientBlob(0, kClientChallenge, exampleTargetInfo());
    const auto proof = ntProofStr(responseKey, kServerChallenge, blob);
    EXPECT_EQ(hex(proof), "68cd0ab851e51c96aabc927bebef6a1c");
    EXPECT_EQ(hex(sessionBaseKey(responseKey, proof).bytes), "8de40ccadbc14a82f15cb0ad0de95ca3");
    // The 24-byte LMv2 response is a 16-byte value followed by the eight aa bytes of the client
    // challenge.
    EXPECT_EQ(hex(lmV2Response(responseKey, kServerChallenge, kClientChallenge)),
              "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa");
}

TEST(NtlmTest, UserNameIsUpperCasedForTheResponseKey)
{
    const NtlmKey hash = ntHash(u"Password");
    // Both spellings of the user name must give the same key, including the upper-casing of é to É
    // beyond ASCII.
    EXPECT_EQ(ntowfV2(hash, u"user", u"Domain").bytes, ntowfV2(hash, u"USER", u"Domain").bytes);
    EXPECT_EQ(ntowfV2(hash, u"\u00e9mile", u"D").bytes, ntowfV2(hash, u"\u00c9MILE", u"D").bytes);
    // The domain is taken as given.
    EXPECT_NE(ntowfV2(hash, u"User", u"domain").bytes, ntowfV2(hash, u"User", u"Domain").bytes);
}

// Keys of "Password" for user names beyond basic Latin, each worked out apart from this
// code: HMAC-MD5 over the Unicode upper case of the name (simple case mapping) and
// "Domain" in UTF-16LE.
TEST(NtlmTest, UserNamesOfAnyScriptAreUpperCasedWithTheUnicodeMappings)
{
    // Each case pairs a user name with its expected response key in hex. The key also serves as
    // the failure message.
    struct Case
    {
        std::u16string user;
        const char* key;
    };
    const Case cases[] = {
        {u"User", "0c868a403bfd7a93a3001ef22ef02e3f"},
        {u"\u0142ukasz", "2f3e28e43e32fefed91d29a33f39a9b5"},          // \u0142 -> \u0141
        {u"\u010den\u011bk", "edd6b86095703f8e23d325b111ab8819"},     // Czech carons
        {u"\u03ac\u03bb\u03c6\u03b1", "6d51282fd02cf757bea410134d3c545f"}, // Greek with tonos
        {u"\u0131ss\u0131z", "8c8d6925e2742e84b2b12572f57cf8ba"},     // dotless i -> I
        {u"\u01c6emal", "1328705581f57192009fc822e739fdce"},           // dz digraph
        {u"\u017fam", "f889c4dce4619812ac66bb1287ed8f85"},             // long s -> S
        {u"\u00b5", "601b4ed6339b8171eebe1846857dd25f"},               // micro sign -> Greek Mu
        {u"\u00ffves", "f0125ca05f456062e5244bb7600ce8e6"},
        {u"\u03c9mega", "0022429a12f1d708a9eb2caa183cdeb6"},
        {u"\u0451\u043b\u043a\u0430", "9ee545757177d7543a1db05fd823ae13"},
        {u"\u0501", "08305da89fded42b8f17b1715813592a"},               // Cyrillic supplement
        {u"\u24d0bc", "34e9778bd5026e2218599b3877c0daa3"},             // circled letters
        {u"\ua641", "cfa3fc829dfed4218b2acf05a56e0e1d"},               // Cyrillic extended-B
        {u"\u01f3", "22f53faae22425ad0b0f97ea4fd6647c"},
        // No simple mapping: the letter stays, as does a surrogate pair.
        {u"\u00df", "c43eac5a44dcf7f759650e6bf9b09e1c"},
        {u"\U0001D41A", "d087fa4063468f7c08559361239b4723"},
    };
    const NtlmKey hash = ntHash(u"Password");
    for (const Case& c : cases) {
        EXPECT_EQ(hex(ntowfV2(hash, c.user, u"Domain").bytes), c.key) << c.key;
    }
}

TEST(NtlmTest, MessagesOfOneExchangeFieldByField)
{
    // The NEGOTIATE message is 32 bytes: signature, type 1, the client flags, and two empty fields
    // at 16 and 24.
    const std::vector<std::uint8_t> negotiate = negotiateMessage();
    ASSERT_EQ(negotiate.size(), 32u);
    EXPECT_EQ(std::string(negotiate.begin(), negotiate.begin() + 8), std::string("NTLMSSP\0", 8));
    EXPECT_EQ(read32(negotiate, 8), 1u);
    EXPECT_EQ(read32(negotiate, 12), kClientFlags);
    EXPECT_TRUE(fieldAt(negotiate, 16).empty());
    EXPECT_TRUE(fieldAt(negotiate, 24).empty());

    // Parsing the built message must give back the flags, server challenge and target information
    // it was made from. No timestamp comes out, since the example's pairs hold none.
    const auto challenge = parseChallengeMessage(exampleChallengeMessage());
    ASSERT_TRUE(challenge);
    EXPECT_EQ(challenge->flags, 0xe28a8233u);
    EXPECT_EQ(challenge->serverChallenge, kServerChallenge);
    EXPECT_EQ(challenge->targetInfo, exampleTargetInfo());
    EXPECT_FALSE(challenge->timestamp);

    // Answering with the example's user, domain, password, client challenge and time 0 must
    // reproduce the published LMv2 response and NT proof.
    const std::vector<std::uint8_t> authenticate =
        answerChallenge(*challenge, u"User", u"Domain", u"Password", kClientChallenge, 0);
    EXPECT_EQ(std::string(authenticate.begin(), authenticate.begin() + 8), std::string("NTLMSSP\0", 8));
    EXPECT_EQ(read32(authenticate, 8), 3u);
    EXPECT_EQ(hex(fieldAt(authenticate, 12)), "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa");
    // The NT response is the 16-byte proof followed by the whole client blob, so everything after
    // byte 16 must equal a freshly built blob.
    const std::vector<std::uint8_t> ntResponse = fieldAt(authenticate, 20);
    const std::vector<std::uint8_t> blob = clientBlob(0, kClientChallenge, exampleTargetInfo());
    EXPECT_EQ(hex(std::span(ntResponse).first(16)), "68cd0ab851e51c96aabc927bebef6a1c");
    EXPECT_EQ(std::vector<std::uint8_t>(ntResponse.begin() + 16, ntResponse.end()), blob);
    // The fields at 28 and 36 hold the domain and user in UTF-16LE exactly as passed, not
    // upper-cased.
    EXPECT_EQ(fieldAt(authenticate, 28), utf16(u"Domain"));
    EXPECT_EQ(fieldAt(authenticate, 36), utf16(u"User"));
    EXPECT_TRUE(fieldAt(authenticate, 44).empty());  // workstation
    EXPECT_TRUE(fieldAt(authenticate, 52).empty());  // no key exchange
    // The flags sit at 60, after the six 8-byte fields that run from 12 through 59.
    const std::uint32_t flags = read32(authenticate, 60);
    EXPECT_TRUE(flags & kNegotiateUnicode);
    EXPECT_TRUE(flags & kNegotiateNtlm);
    EXPECT_FALSE(flags & kNegotiateOem);
    // read32 at 16 reads the offset half of the LM response field.
    EXPECT_EQ(read32(authenticate, 16), 64u) << "the payload starts after the 64-byte header";
}

TEST(NtlmTest, ServerTimestampReplacesTheClientTimeAndTheLmResponse)
{
    // The parsed challenge gets its target information and timestamp replaced by hand, so the
    // answer is checked without relying on the parser.
    auto challenge = *parseChallengeMessage(exampleChallengeMessage());
    // MsvAvTimestamp before the end of the list.
    std::vector<std::uint8_t> info = {0x07, 0x00, 0x08, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0};
    challenge.targetInfo = info;
    // This value is the eight bytes 1 to 8 of the pair, read little-endian.
    challenge.timestamp = 0x0807060504030201ull;
    // With a server timestamp, the LM response must be 24 zero bytes and the time passed in (99)
    // must not appear. Bytes 24 to 31 of the NT response, eight bytes into the blob after the
    // 16-byte proof, carry the server's bytes instead.
    const auto authenticate = answerChallenge(challenge, u"User", u"Domain", u"Password", kClientChallenge, 99);
    EXPECT_EQ(fieldAt(authenticate, 12), std::vector<std::uint8_t>(24, 0));
    const auto ntResponse = fieldAt(authenticate, 20);
    EXPECT_EQ(std::vector<std::uint8_t>(ntResponse.begin() + 24, ntResponse.begin() + 32),
              std::vector<std::uint8_t>({1, 2, 3, 4, 5, 6, 7, 8}));

    // This half checks the parser side. The payload is cut off at 48, the target info field at 40
    // and 42 is set to the 16 bytes of the new list, and its offset at 44 is set to 48, where the
    // list is appended.
    std::vector<std::uint8_t> message = exampleChallengeMessage();
    message.resize(48);
    message[40] = static_cast<std::uint8_t>(info.size());
    message[42] = static_cast<std::uint8_t>(info.size());
    message.insert(message.end(), info.begin(), info.end());
    message[44] = 48;
    const auto parsed = parseChallengeMessage(message);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->timestamp, 0x0807060504030201ull);
}

TEST(NtlmTest, ChallengeParserRefusesWhatIsNotAChallenge)
{
    const std::vector<std::uint8_t> good = exampleChallengeMessage();
    // Copies the good message with one byte replaced, so each case differs in a single place from
    // a message that parses.
    auto changed = [&](std::size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> message = good;
        message[at] = value;
        return message;
    };
    // The good message is 96 bytes, with 36 bytes of target information at 60. Setting byte 40 to
    // 0xFF makes that length 255. Byte 47 adds 0x01000000 to the offset. Byte 62 sets the first AV
    // pair's length to 64. Each of these reaches past what is there.
    const struct
    {
        const char* what;
        std::vector<std::uint8_t> message;
    } cases[] = {
        {"empty", {}},
        {"header cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 31)},
        {"signature", changed(0, 'X')},
        {"message type 3", changed(8, 3)},
        {"target info past the end", changed(40, 0xFF)},
        {"target info offset past the end", changed(47, 0x01)},
        {"target info announced, header without it", std::vector<std::uint8_t>(good.begin(), good.begin() + 40)},
        {"AV pair longer than the target info", changed(48 + 12 + 2, 0x40)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(parseChallengeMessage(c.message)) << c.what;
    }
    // Without target information (flag 0x00800000 clear): its field is not
    // read, nor is the target name, whose field some servers fill with
    // garbage (squid's ntlm_fake_auth sends this one).
    const std::vector<std::uint8_t> fake = {
        'N', 'T', 'L', 'M', 'S', 'S', 'P', 0, 2, 0, 0, 0, 9, 0, 9, 0, 0xae, 0xaa, 0xaa, 0xaa, 0x07, 0x82, 0x08,
        0xa0, 0xe1, 0xbc, 0x66, 0x3f, 0x67, 0x4e, 0xe6, 0x50, 0, 0, 0, 0, 0, 0, 0x3a, 0, 'W', 'O', 'R', 'K', 'G',
        'R', 'O', 'U', 'P'};
    const auto old = parseChallengeMessage(fake);
    ASSERT_TRUE(old);
    // Only the server challenge at 24 is taken from such a message, and the target information
    // comes back empty.
    EXPECT_TRUE(old->targetInfo.empty());
    EXPECT_EQ(old->serverChallenge, (ServerChallenge{0xe1, 0xbc, 0x66, 0x3f, 0x67, 0x4e, 0xe6, 0x50}));
}

}  // namespace
}  // namespace ntlm_test
