/*
 * Tests DataProtector, which encrypts data under a key from a user or machine key file into a blob
 * carrying a description, and authenticates blob and entropy on unprotect. The blob's first bytes
 * name a version and a scope, so unprotect picks the key from the blob rather than from its flags.
 * Failed calls leave the outputs as they were, unprotect never creates a missing key, and
 * OpenSSL's error queue must stay empty afterwards.
 */
#include "platform/dpapi/DataProtector.h"

#include "platform/dpapi/DpapiErrorCodes.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <openssl/err.h>

#include <fstream>
#include <string>
#include <vector>

namespace platform::dpapi {
namespace data_protector_test {
namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> copyOf(const SecureBytes& bytes)
{
    return {bytes.data(), bytes.data() + bytes.size()};
}

class DataProtectorTest : public ::testing::Test {
protected:
    qvtest::TemporaryFolder _folder;
    // User and machine keys sit in separate subfolders that do not exist yet, so protect must
    // create them.
    DataProtector _protector{_folder.path() / "user" / "user.key", _folder.path() / "machine" / "machine.key"};
    // The trailing bytes put non-text values, including 0xFF, into the secret.
    const std::vector<std::uint8_t> _secret = bytesOf("proxy password \x01\x02\xFF");

    std::vector<std::uint8_t> protect(std::uint32_t flags, std::span<const std::uint8_t> entropy = {})
    {
        std::vector<std::uint8_t> blob;
        EXPECT_EQ(_protector.protect(_secret, u"Compatible with Win2k", entropy, flags, blob), kErrorSuccess);
        return blob;
    }
};

TEST_F(DataProtectorTest, RoundTripsInEveryScopeWithItsOwnKeyFile)
{
    struct Case {
        std::uint32_t flags;
        const char* keyFile;
    };
    for (const Case& scope : {Case{kCryptProtectUiForbidden, "user/user.key"},
                              Case{kCryptProtectUiForbidden | kCryptProtectLocalMachine, "machine/machine.key"}}) {
        SCOPED_TRACE(scope.flags);
        const std::vector<std::uint8_t> entropy = bytesOf("entropy");
        const auto blob = protect(scope.flags, entropy);
        EXPECT_TRUE(std::filesystem::exists(_folder.path() / scope.keyFile));

        SecureBytes data;
        std::u16string description;
        ASSERT_EQ(_protector.unprotect(blob, entropy, scope.flags, data, &description), kErrorSuccess);
        EXPECT_EQ(copyOf(data), _secret);
        EXPECT_EQ(description, u"Compatible with Win2k");
    }
}

TEST_F(DataProtectorTest, RoundTripsEmptyDataWithoutDescriptionOrEntropy)
{
    std::vector<std::uint8_t> blob;
    ASSERT_EQ(_protector.protect({}, u"", {}, kCryptProtectUiForbidden, blob), kErrorSuccess);
    // The output starts with 3 bytes and the description with text, to show unprotect replaces
    // both.
    SecureBytes data(3);
    std::u16string description = u"stale";
    ASSERT_EQ(_protector.unprotect(blob, {}, kCryptProtectUiForbidden, data, &description), kErrorSuccess);
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(description, u"");
}

TEST_F(DataProtectorTest, BlobNamesItsKeySoTheUnprotectScopeFlagIsIgnored)
{
    const auto blob = protect(kCryptProtectLocalMachine);
    SecureBytes data;
    // Unprotect without kCryptProtectLocalMachine still opens a machine-scope blob.
    ASSERT_EQ(_protector.unprotect(blob, {}, kCryptProtectUiForbidden, data, nullptr), kErrorSuccess);
    EXPECT_EQ(copyOf(data), _secret);
}

TEST_F(DataProtectorTest, EveryBlobGetsAFreshNonce)
{
    EXPECT_NE(protect(0), protect(0));
}

TEST_F(DataProtectorTest, WrongOrMissingEntropyFailsAuthentication)
{
    const std::vector<std::uint8_t> entropy = bytesOf("entropy");
    const auto blob = protect(0, entropy);
    // Empty, one letter changed, and the same text with a trailing zero byte: the entropy length
    // is authenticated too.
    for (const auto& other : {bytesOf(""), bytesOf("entropx"), bytesOf(std::string("entropy\0", 8))}) {
        SecureBytes data;
        EXPECT_EQ(_protector.unprotect(blob, other, 0, data, nullptr), kNteBadData);
        EXPECT_TRUE(data.empty());
    }
}

TEST_F(DataProtectorTest, AnyFlippedBitMakesUnprotectFailAndLeavesTheOutputs)
{
    const auto blob = protect(0);
    // Every byte is tried with its lowest and its highest bit flipped.
    for (std::size_t offset = 0; offset < blob.size(); ++offset) {
        for (std::uint8_t bit : {std::uint8_t{0x01}, std::uint8_t{0x80}}) {
            auto damaged = blob;
            damaged[offset] ^= bit;
            SecureBytes data;
            std::u16string description = u"kept";
            const std::uint32_t error = _protector.unprotect(damaged, {}, 0, data, &description);
            // The header bytes may turn into an unknown version or scope.
            EXPECT_TRUE(error == kNteBadData || (offset < 2 && error == kErrorInvalidData))
                << "offset " << offset << " error " << error;
            EXPECT_TRUE(data.empty());
            EXPECT_EQ(description, u"kept");
        }
    }
    // Failures must not leave OpenSSL errors behind for later callers.
    EXPECT_EQ(ERR_peek_error(), 0u) << "OpenSSL errors left in the queue";
}

TEST_F(DataProtectorTest, MalformedAndForeignBlobsAreInvalidData)
{
    const auto blob = protect(0);
    const std::vector<std::uint8_t> windowsStyle = {0x01, 0x00, 0x00, 0x00, 0xD0, 0x8C, 0x9D, 0xDF, 0x01, 0x15, 0xD1,
                                                    0x11, 0x8C, 0x7A, 0x00, 0xC0, 0x4F, 0xC2, 0x97, 0xEB, 0x01, 0x00,
                                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    auto otherVersion = blob;
    otherVersion[0] = 2;
    auto otherScope = blob;
    otherScope[1] = 3;
    // An empty blob, one cut to 33 bytes, a blob in another format, and an unknown version or
    // scope are all rejected as invalid data.
    for (const auto& bad : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>(blob.begin(), blob.begin() + 33),
                            windowsStyle, otherVersion, otherScope}) {
        SecureBytes data;
        EXPECT_EQ(_protector.unprotect(bad, {}, 0, data, nullptr), kErrorInvalidData) << "size " << bad.size();
    }
    // Cut inside the ciphertext: the header still parses, authentication fails.
    SecureBytes data;
    EXPECT_EQ(_protector.unprotect(std::span(blob).first(blob.size() - 1), {}, 0, data, nullptr), kNteBadData);
}

TEST_F(DataProtectorTest, BlobOfAnotherKeyFailsAndUnprotectNeverCreatesAKey)
{
    const auto blob = protect(0);
    qvtest::TemporaryFolder otherFolder;
    DataProtector otherUser(otherFolder.path() / "user.key", otherFolder.path() / "machine.key");

    SecureBytes data;
    // otherUser has no key file yet; unprotect reports that rather than creating one.
    EXPECT_EQ(otherUser.unprotect(blob, {}, 0, data, nullptr), kNteBadKeyState);
    EXPECT_FALSE(std::filesystem::exists(otherFolder.path() / "user.key"));

    std::vector<std::uint8_t> unrelated;
    ASSERT_EQ(otherUser.protect(bytesOf("x"), u"", {}, 0, unrelated), kErrorSuccess);
    // Once otherUser has its own key, the same blob fails authentication instead.
    EXPECT_EQ(otherUser.unprotect(blob, {}, 0, data, nullptr), kNteBadData);
    EXPECT_TRUE(data.empty());
}

TEST_F(DataProtectorTest, ProtectReportsAKeyFolderItCannotCreate)
{
    const auto blocker = _folder.path() / "blocker";
    { std::ofstream(blocker) << "a file where a folder belongs"; }
    DataProtector blocked(blocker / "user.key", blocker / "machine.key");
    std::vector<std::uint8_t> blob = {7};
    EXPECT_EQ(blocked.protect(_secret, u"", {}, 0, blob), kErrorPathNotFound);
    // The output blob keeps its earlier contents on failure.
    EXPECT_EQ(blob, std::vector<std::uint8_t>{7});
}

}  // namespace
}  // namespace data_protector_test
}  // namespace platform::dpapi
