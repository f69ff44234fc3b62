/*
 * Tests the encrypting registry entry. Values of every type are written through it, checked in
 * their stored form by decrypting the raw bytes with the legacy cipher directly, and read back
 * through the entry. The fixture points the registry at a temporary root through an environment
 * variable and installs an empty adapter list, so the machine-bound key is built from its
 * defaults. The destructor resets the adapter source and forgets the cached key, so no test
 * inherits another test's key. Further tests cover failure codes that keep the default, tamper
 * detection, how the machine-bound key is built and cached, sub-entries, and an entry that has no
 * cipher.
 */
#include "runtime/Registry/QvEncryptedEntry.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/net/NetworkAdapters.h"
#include "platform/registry/RegistryConstants.h"
#include "runtime/Crypto/QvLegacyCrypto.h"
#include "runtime/Registry/QvRegMultiString.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/NewCrypto/OpenSSL/LibraryMgr.h"
#include "runtime/Shared/Strings/QvBase64.h"
#include "tests/runtime/Registry/RegistryTestAccess.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryRegistryRoot.h"
#include "tests/support/WideText.h"

namespace qv_encrypted_entry_test {
namespace {

namespace reg = platform::registry;
using platform::net::AdapterInfo;

constexpr const QvChar* kKeyPath = u"Software/MorvaneInc/Tessarin/AuthInfo";
constexpr const char16_t* kRawKeyPath = u"Software\\MorvaneInc\\Tessarin\\AuthInfo";
// Key text expected when no qualifying adapter and no machine settings are present: the built-in
// fallback word followed by the built-in suffix.
constexpr const QvChar* kBuiltInKeyText = u"wharfkestrelVq7#tL2!mZ9$kR4&";

class QvEncryptedEntryTest : public ::testing::Test
{
protected:
    // _root is declared before _environment and so is constructed first, which is why its path is
    // ready when the variable is set.
    QvEncryptedEntryTest() : _environment("QV_REGISTRY_ROOT", _root.path().string())
    {
        useAdapters({});
    }
    ~QvEncryptedEntryTest() override
    {
        platform::net::setAdapterSourceForTesting({});
        QvEncryptedEntry::forgetSystemBoundKeyForTesting();
    }

    // The lambda captures the list by value, so it outlives this call; forgetting the cached key
    // makes the next getSystemBoundKey rebuild it from this list.
    static void useAdapters(std::vector<AdapterInfo> adapters)
    {
        platform::net::setAdapterSourceForTesting([adapters](std::vector<AdapterInfo>& out) {
            out = adapters;
            return 0u;
        });
        QvEncryptedEntry::forgetSystemBoundKeyForTesting();
    }

    // Uses EXPECT rather than ASSERT because it returns a value; reads from the test key unless
    // another raw path is given.
    static qvtest::RawValue raw(const char16_t* name, const char16_t* path = kRawKeyPath)
    {
        qvtest::RawValue value;
        EXPECT_EQ(qvtest::readRawValue(path, name, value), 0u);
        return value;
    }

    // The plaintext of a stored Base64 text under the key text.
    static QvString decryptedText(const QvChar* keyText, const qvtest::RawValue& value)
    {
        std::shared_ptr<QvLegacyCrypto> crypto;
        EXPECT_EQ(QvLegacyCrypto::create(keyText, crypto).getCode(), QvError::eNoError);
        // A stored text is UTF-16 with a terminator, so the byte count halved minus one gives its
        // length: 90 bytes give 44 characters.
        const std::u16string text(reinterpret_cast<const char16_t*>(value.bytes.data()), value.bytes.size() / 2 - 1);
        QvString plain;
        EXPECT_EQ(crypto->decryptString(plain, QvString(text.c_str())).getCode(), QvError::eNoError);
        return plain;
    }

    qvtest::TemporaryRegistryRoot _root;
    qvtest::ScopedEnvironmentVariable _environment;
};

// Every type is encrypted before it is stored: numbers become decimal text in REG_SZ, binary gains
// 32 bytes of overhead, and an empty multi-string is stored as a bare 0,0.
TEST_F(QvEncryptedEntryTest, ValuesOfEveryTypeReadBackAndAreStoredEncrypted)
{
    QvEncryptedEntry entry(kKeyPath, u"given key", QvClearEntry::kCurrentUser);
    ASSERT_TRUE(entry.setString(u"Password", u"s\u00e9cret").succeeded());
    ASSERT_TRUE(entry.setInt32(u"Port", -8080).succeeded());
    ASSERT_TRUE(entry.setInt64(u"Big", int64{1} << 40).succeeded());
    ASSERT_TRUE(entry.setBinary(u"Blob", QvMemBlock("\x00\x01\x02", 3)).succeeded());
    ASSERT_TRUE(entry.setMultiString(u"List", QvRegMultiString{u"one", u"", u"three"}).succeeded());
    ASSERT_TRUE(entry.setMultiString(u"Empty", QvRegMultiString{}).succeeded());

    QvString text;
    int32 port = 0;
    int64 big = 0;
    QvMemBlock blob;
    QvRegMultiString list;
    QvRegMultiString empty{u"default"};
    EXPECT_TRUE(entry.getString(u"Password", text, u"default").succeeded());
    EXPECT_TRUE(entry.getInt32(u"Port", port, 0).succeeded());
    EXPECT_TRUE(entry.getInt64(u"Big", big, 0).succeeded());
    EXPECT_TRUE(entry.getBinary(u"Blob", blob, QvMemBlock()).succeeded());
    EXPECT_TRUE(entry.getMultiString(u"List", list, QvRegMultiString()).succeeded());
    EXPECT_TRUE(entry.getMultiString(u"Empty", empty, QvRegMultiString()).succeeded());
    EXPECT_EQ(qvtest::wide(text), u"s\u00e9cret");
    // Decrypted strings and blocks come back marked secure.
    EXPECT_TRUE(text.isSecure());
    EXPECT_EQ(port, -8080);
    EXPECT_EQ(big, int64{1} << 40);
    EXPECT_TRUE(blob.equals(QvMemBlock("\x00\x01\x02", 3)));
    EXPECT_TRUE(blob.isSecure());
    EXPECT_EQ(list, (QvRegMultiString{u"one", u"", u"three"}));
    EXPECT_TRUE(empty.items().empty());

    // Stored forms.
    const qvtest::RawValue password = raw(u"Password");
    EXPECT_EQ(password.type, reg::kRegSz);
    EXPECT_EQ(qvtest::wide(decryptedText(u"given key", password)), u"s\u00e9cret");
    const qvtest::RawValue storedPort = raw(u"Port");
    EXPECT_EQ(storedPort.type, reg::kRegSz);
    EXPECT_EQ(qvtest::wide(decryptedText(u"given key", storedPort)), u"-8080");
    EXPECT_EQ(qvtest::wide(decryptedText(u"given key", raw(u"Big"))), u"1099511627776");
    const qvtest::RawValue storedBlob = raw(u"Blob");
    EXPECT_EQ(storedBlob.type, reg::kRegBinary);
    EXPECT_EQ(storedBlob.bytes.size(), 3u + 32u);
    const qvtest::RawValue storedList = raw(u"List");
    EXPECT_EQ(storedList.type, reg::kRegMultiSz);
    EXPECT_EQ(raw(u"Empty").bytes, (std::vector<uint8_t>{0, 0}));

    // getValueType is not implemented for this entry and leaves its output unchanged.
    int32 type = 77;
    EXPECT_EQ(entry.getValueType(u"Port", type).getCode(), QvError::eNotImplemented);
    EXPECT_EQ(type, 77);
}

// Even an empty string is encrypted: 44 Base64 characters plus the terminator give (44 + 1) * 2 =
// 90 bytes, and reading it replaces the default with the empty text.
TEST_F(QvEncryptedEntryTest, TheEmptyStringIsStoredAs44Base64Characters)
{
    QvEncryptedEntry entry(kKeyPath, u"k", QvClearEntry::kCurrentUser);
    ASSERT_TRUE(entry.setString(u"Empty", u"").succeeded());
    const qvtest::RawValue value = raw(u"Empty");
    EXPECT_EQ(value.bytes.size(), (44u + 1u) * 2u);
    QvString text(u"default");
    ASSERT_TRUE(entry.getString(u"Empty", text, u"default").succeeded());
    EXPECT_EQ(qvtest::wide(text), u"");
}

// A wrong key gives eVerifyFailed for every type; a missing value gives eNotFound, text that is
// not a number gives eBadFormat, and a binary value read as a number gives eInvalidType, all
// leaving the caller's default.
TEST_F(QvEncryptedEntryTest, ReadersKeepTheDefaultOnEveryFailure)
{
    QvEncryptedEntry writer(kKeyPath, u"right key", QvClearEntry::kCurrentUser);
    ASSERT_TRUE(writer.setString(u"Text", u"value").succeeded());
    ASSERT_TRUE(writer.setInt32(u"Number", 5).succeeded());
    ASSERT_TRUE(writer.setBinary(u"Blob", QvMemBlock("ab", 2)).succeeded());
    ASSERT_TRUE(writer.setMultiString(u"List", QvRegMultiString{u"a"}).succeeded());
    ASSERT_TRUE(writer.setString(u"NotANumber", u"abc").succeeded());
    QvEncryptedEntry reader(kKeyPath, u"wrong key", QvClearEntry::kCurrentUser);

    QvString text;
    int32 number = 0;
    int64 wide = 0;
    QvMemBlock blob;
    QvRegMultiString list;
    EXPECT_EQ(reader.getString(u"Text", text, u"dflt").getCode(), QvError::eVerifyFailed);
    EXPECT_EQ(reader.getInt32(u"Number", number, 42).getCode(), QvError::eVerifyFailed);
    EXPECT_EQ(reader.getInt64(u"Number", wide, 43).getCode(), QvError::eVerifyFailed);
    EXPECT_EQ(reader.getBinary(u"Blob", blob, QvMemBlock("d", 1)).getCode(), QvError::eVerifyFailed);
    EXPECT_EQ(reader.getMultiString(u"List", list, QvRegMultiString{u"d"}).getCode(), QvError::eVerifyFailed);
    EXPECT_EQ(qvtest::wide(text), u"dflt");
    EXPECT_EQ(number, 42);
    EXPECT_EQ(wide, 43);
    EXPECT_TRUE(blob.equals(QvMemBlock("d", 1)));
    EXPECT_EQ(list, (QvRegMultiString{u"d"}));

    EXPECT_EQ(writer.getString(u"Missing", text, u"absent").getCode(), QvError::eNotFound);
    EXPECT_EQ(qvtest::wide(text), u"absent");
    EXPECT_EQ(writer.getInt32(u"NotANumber", number, 44).getCode(), QvError::eBadFormat);
    EXPECT_EQ(number, 44);
    EXPECT_EQ(writer.getInt32(u"Blob", number, 45).getCode(), QvError::eInvalidType);
    EXPECT_EQ(number, 45);
}

TEST_F(QvEncryptedEntryTest, AnyFlippedBitOfAStoredBlockFailsTheRead)
{
    QvEncryptedEntry entry(kKeyPath, u"k", QvClearEntry::kCurrentUser);
    ASSERT_TRUE(entry.setBinary(u"Blob", QvMemBlock("xyz", 3)).succeeded());
    const qvtest::RawValue stored = raw(u"Blob");
    // Offsets cover the first byte, both sides of the 15/16 boundary and the last byte of the
    // 35-byte block; flipping one bit at any of them must fail the digest check and keep the
    // default.
    for (const std::size_t byte : {0u, 15u, 16u, 18u, 19u, 34u}) {
        std::vector<uint8_t> damaged = stored.bytes;
        damaged[byte] ^= 0x10;
        qvtest::writeRawValue(kRawKeyPath, u"Blob", reg::kRegBinary, damaged);
        QvMemBlock value;
        const QvResult result = entry.getBinary(u"Blob", value, QvMemBlock("d", 1));
        EXPECT_EQ(result.getCode(), QvError::eVerifyFailed) << byte;
        EXPECT_NE(qvtest::message(result).find("QvLegacyCrypto::decryptBytes() digest mismatch: got "),
                  std::string::npos);
        EXPECT_TRUE(value.equals(QvMemBlock("d", 1)));
    }
    // 31 bytes is one byte short of the 32-byte minimum, so the read fails before any digest is
    // checked.
    qvtest::writeRawValue(kRawKeyPath, u"Blob", reg::kRegBinary, std::vector<uint8_t>(31, 0));
    QvMemBlock value;
    const QvResult shortBlock = entry.getBinary(u"Blob", value, QvMemBlock());
    EXPECT_EQ(shortBlock.getCode(), QvError::eVerifyFailed);
    EXPECT_EQ(qvtest::message(shortBlock).rfind("QvLegacyCrypto::decryptBytes() Not enough data: got 31d, expected at least 32", 0),
              0u);
}

TEST_F(QvEncryptedEntryTest, WithoutAdaptersTheKeyIsTheFallbackWordAndTheSuffix)
{
    EXPECT_EQ(qvtest::wide(QvEncryptedEntry::getSystemBoundKey()), kBuiltInKeyText);
    // An empty key text makes the entry use the machine-bound key, as the decryption with the
    // built-in text confirms.
    QvEncryptedEntry entry(kKeyPath, u"", QvClearEntry::kCurrentUser);
    ASSERT_TRUE(entry.setString(u"Text", u"value").succeeded());
    EXPECT_EQ(qvtest::wide(decryptedText(kBuiltInKeyText, raw(u"Text"))), u"value");
    QvString text;
    ASSERT_TRUE(QvEncryptedEntry(kKeyPath, u"", QvClearEntry::kCurrentUser).getString(u"Text", text, u"").succeeded());
    EXPECT_EQ(qvtest::wide(text), u"value");
}

TEST_F(QvEncryptedEntryTest, TheFirstEthernetOrWirelessAdapterBindsTheKeyOnceForTheRun)
{
    // Adapters are searched in list order and only ethernet or wireless ones count, so tun0 is
    // skipped and wlan0 wins over eth0; its address becomes twelve lowercase hex digits in front
    // of the suffix.
    useAdapters({{1, "tun0", platform::net::kAdapterTypeOther, {1, 1, 1, 1, 1, 1}},
                 {2, "wlan0", platform::net::kAdapterTypeIeee80211, {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5}},
                 {3, "eth0", platform::net::kAdapterTypeEthernet, {2, 2, 2, 2, 2, 2}}});
    EXPECT_EQ(qvtest::wide(QvEncryptedEntry::getSystemBoundKey()), u"a0b1c2d3e4f5Vq7#tL2!mZ9$kR4&");

    // An adapter that comes later in the run changes nothing.
    platform::net::setAdapterSourceForTesting([](std::vector<AdapterInfo>& out) {
        out = {{9, "eth9", platform::net::kAdapterTypeEthernet, {9, 9, 9, 9, 9, 9}}};
        return 0u;
    });
    EXPECT_EQ(qvtest::wide(QvEncryptedEntry::getSystemBoundKey()), u"a0b1c2d3e4f5Vq7#tL2!mZ9$kR4&");
}

TEST_F(QvEncryptedEntryTest, TheKeyPartsAreMachineSettingsWithTheBuiltInTextsAsDefaults)
{
    QvEncryptedEntry before(kKeyPath, u"", QvClearEntry::kCurrentUser);
    ASSERT_TRUE(before.setString(u"Text", u"value").succeeded());

    // Machine settings under kSettingsKey replace the built-in suffix and fallback word; the cache
    // must be forgotten before they take effect.
    QvClearEntry settings(QvEncryptedEntry::kSettingsKey, QvClearEntry::kLocalMachine);
    ASSERT_TRUE(settings.setString(QvEncryptedEntry::kSuffixValue, u"AnotherSuffix!16").succeeded());
    ASSERT_TRUE(settings.setString(QvEncryptedEntry::kFallbackWordValue, u"otherfallbak").succeeded());
    QvEncryptedEntry::forgetSystemBoundKeyForTesting();
    EXPECT_EQ(qvtest::wide(QvEncryptedEntry::getSystemBoundKey()), u"otherfallbakAnotherSuffix!16");

    QvEncryptedEntry after(kKeyPath, u"", QvClearEntry::kCurrentUser);
    QvString text;
    // A value written under the old key no longer verifies, and the default stays.
    EXPECT_EQ(after.getString(u"Text", text, u"dflt").getCode(), QvError::eVerifyFailed);
    EXPECT_EQ(qvtest::wide(text), u"dflt");

    // Empty settings count as missing.
    ASSERT_TRUE(settings.setString(QvEncryptedEntry::kSuffixValue, u"").succeeded());
    // An empty suffix and a deleted fallback word both bring back the built-in texts, so the old
    // value reads again.
    ASSERT_TRUE(settings.deleteValue(QvEncryptedEntry::kFallbackWordValue).succeeded());
    QvEncryptedEntry::forgetSystemBoundKeyForTesting();
    EXPECT_EQ(qvtest::wide(QvEncryptedEntry::getSystemBoundKey()), kBuiltInKeyText);
    ASSERT_TRUE(QvEncryptedEntry(kKeyPath, u"", QvClearEntry::kCurrentUser).getString(u"Text", text, u"").succeeded());
    EXPECT_EQ(qvtest::wide(text), u"value");
}

// A sub-entry is again an encrypted entry that uses the parent's key text, and its path is the
// parent's path plus "/Proxy".
TEST_F(QvEncryptedEntryTest, SubEntriesEncryptWithTheParentsKeyText)
{
    QvEncryptedEntry entry(kKeyPath, u"parent key", QvClearEntry::kCurrentUser);
    const std::unique_ptr<QvRegEntry> sub = entry.getSubEntry(u"Proxy");
    ASSERT_NE(dynamic_cast<QvEncryptedEntry*>(sub.get()), nullptr);
    ASSERT_TRUE(sub->setString(u"User", u"alice").succeeded());

    const std::u16string subPath = std::u16string(kRawKeyPath) + u"\\Proxy";
    const qvtest::RawValue stored = raw(u"User", subPath.c_str());
    EXPECT_EQ(qvtest::wide(decryptedText(u"parent key", stored)), u"alice");
    QvString text;
    // A fresh entry built on the joined path with the same key text reads the value, showing that
    // the sub-entry stored it under that path.
    ASSERT_TRUE(QvEncryptedEntry(QvString(kKeyPath) + u"/Proxy", u"parent key", QvClearEntry::kCurrentUser)
                    .getString(u"User", text, u"")
                    .succeeded());
    EXPECT_EQ(qvtest::wide(text), u"alice");
}

TEST_F(QvEncryptedEntryTest, WithoutACipherEveryValueOperationIsABadState)
{
    // The random generator cannot be had while the library manager is not started.
    auto previous =
        brqcrypto::openssl::LibraryMgr::exchangeInstanceForTesting(std::make_shared<brqcrypto::openssl::LibraryMgr>());
    QvEncryptedEntry entry(kKeyPath, u"k", QvClearEntry::kCurrentUser);
    brqcrypto::openssl::LibraryMgr::exchangeInstanceForTesting(previous);

    // Without a cipher every value operation fails its parameter check with eBadState, getters
    // keep their default, and no key is ever created.
    const QvResult write = entry.setString(u"Text", u"v");
    EXPECT_EQ(write.getCode(), QvError::eBadState);
    EXPECT_EQ(qvtest::message(write).rfind("Parameter check \"_crypto != 0\" failed at ", 0), 0u);
    int32 number = 0;
    EXPECT_EQ(entry.getInt32(u"Text", number, 3).getCode(), QvError::eBadState);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(entry.setBinary(u"B", QvMemBlock()).getCode(), QvError::eBadState);
    EXPECT_EQ(entry.setMultiString(u"L", QvRegMultiString()).getCode(), QvError::eBadState);
    EXPECT_FALSE(qvtest::keyExists(kRawKeyPath));
}

} // namespace

} // namespace qv_encrypted_entry_test

