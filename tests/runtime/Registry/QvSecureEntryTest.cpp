/*
 * Tests QvSecureEntry, which keeps each value as a protected binary blob whose plain payload
 * starts with a 4-byte big-endian type tag. The fixture points QV_REGISTRY_ROOT at a temporary
 * root, and the user and machine key files are made under its dpapi folder on first use. Tests
 * write through the entry and then check the raw blob and its payload and the read back through
 * each getter. They also cover failures on a wrong type, a new key or a damaged blob, and the
 * scope of sub-entries. The last test spawns this program again so that another process writes the
 * value the parent reads.
 */
#include "runtime/Registry/QvSecureEntry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "platform/dpapi/Crypt32.h"
#include "platform/dpapi/DpapiErrorCodes.h"
#include "platform/registry/RegistryConstants.h"
#include "platform/registry/RegistryStore.h"
#include "runtime/Registry/QvEncryptedEntry.h"
#include "runtime/Registry/QvRegMultiString.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "tests/runtime/Registry/RegistryTestAccess.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryRegistryRoot.h"
#include "tests/support/WideText.h"

// Passed to posix_spawn so that the child gets this process's environment, the marker variable
// included.
extern char** environ;

namespace qv_secure_entry_test {
namespace {

namespace reg = platform::registry;
using Bytes = std::vector<uint8_t>;

constexpr const QvChar* kKeyPath = u"Software/MorvaneInc/Tessarin/AuthInfo";
// The same path with backslashes, for the raw registry helpers.
constexpr const char16_t* kRawKeyPath = u"Software\\MorvaneInc\\Tessarin\\AuthInfo";

// The typed payload inside a stored blob, unprotected with the stand-in directly.
Bytes payloadOf(const char16_t* name, reg::PredefinedKey root = reg::PredefinedKey::CurrentUser)
{
    // The stored value must be of type kRegBinary. It is unprotected directly and must carry the
    // description string the entry stores with it.
    qvtest::RawValue stored;
    EXPECT_EQ(qvtest::readRawValue(kRawKeyPath, name, stored, root), 0u);
    EXPECT_EQ(stored.type, reg::kRegBinary);
    platform::dpapi::SecureBytes plain;
    std::u16string description;
    EXPECT_EQ(platform::dpapi::cryptUnprotectData(stored.bytes, {}, 0, plain, &description), 0u);
    EXPECT_EQ(description, u"Compatible with Win2k");
    return Bytes(plain.data(), plain.data() + plain.size());
}

class QvSecureEntryTest : public ::testing::Test
{
protected:
    // _root is declared first, so it exists before _environment reads its path; members are built
    // in declaration order.
    QvSecureEntryTest() : _environment("QV_REGISTRY_ROOT", _root.path().string()) {}

    std::filesystem::path userKeyFile() const { return _root.path() / "dpapi" / "user.key"; }
    std::filesystem::path machineKeyFile() const { return _root.path() / "dpapi" / "machine.key"; }

    qvtest::TemporaryRegistryRoot _root;
    qvtest::ScopedEnvironmentVariable _environment;
};

TEST_F(QvSecureEntryTest, TheFactoryPicksDpapiWhenItWorks)
{
    // create returns a QvSecureEntry when DPAPI is usable; dynamic_cast checks the runtime type,
    // and the scope and key path are kept.
    EXPECT_TRUE(QvSecureEntry::isDpapiUsable());
    const std::unique_ptr<QvRegEntry> entry = QvSecureEntry::create(kKeyPath, u"", QvClearEntry::kCurrentUser, 0);
    const auto* secure = dynamic_cast<QvSecureEntry*>(entry.get());
    ASSERT_NE(secure, nullptr);
    EXPECT_EQ(secure->getScope(), QvClearEntry::kCurrentUser);
    EXPECT_EQ(qvtest::wide(secure->getKeyPath()), kKeyPath);
}

TEST_F(QvSecureEntryTest, TheUserKeyFileIsMadeOnFirstUseReadableByItsOwnerOnly)
{
    // The first write under current user creates user.key with mode 0600 and leaves machine.key
    // absent; a local machine entry then makes machine.key.
    EXPECT_FALSE(std::filesystem::exists(userKeyFile()));
    QvSecureEntry entry(kKeyPath, QvClearEntry::kCurrentUser);
    ASSERT_TRUE(entry.setString(u"Text", u"value").succeeded());
    struct stat status = {};
    ASSERT_EQ(::stat(userKeyFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(machineKeyFile()));

    QvSecureEntry machineEntry(kKeyPath, QvClearEntry::kLocalMachine);
    ASSERT_TRUE(machineEntry.setInt32(u"Number", 1).succeeded());
    ASSERT_EQ(::stat(machineKeyFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(QvSecureEntryTest, PayloadsCarryATypeTagAndTheBigEndianValue)
{
    QvSecureEntry entry(kKeyPath, QvClearEntry::kCurrentUser);
    ASSERT_TRUE(entry.setString(u"Text", u"h\u00e9").succeeded());
    ASSERT_TRUE(entry.setMultiString(u"List", QvRegMultiString{u"a", u"b"}).succeeded());
    ASSERT_TRUE(entry.setInt32(u"Small", 0x01020304).succeeded());
    ASSERT_TRUE(entry.setInt64(u"Large", int64{0x0102030405060708}).succeeded());
    ASSERT_TRUE(entry.setBinary(u"Blob", QvMemBlock("\xAA\xBB", 2)).succeeded());

    // Worked example: tag 1, a 4-byte count of 3, then "hé" in UTF-8, where é takes two bytes. A
    // list is tag 2 followed by the multistring byte form, both integer widths use tag 3 with 4 or
    // 8 value bytes, and binary is tag 4 followed by the raw bytes.
    EXPECT_EQ(payloadOf(u"Text"), (Bytes{0, 0, 0, 1, 0, 0, 0, 3, 'h', 0xC3, 0xA9}));
    EXPECT_EQ(payloadOf(u"List"), (Bytes{0, 0, 0, 2, 'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}));
    EXPECT_EQ(payloadOf(u"Small"), (Bytes{0, 0, 0, 3, 1, 2, 3, 4}));
    EXPECT_EQ(payloadOf(u"Large"), (Bytes{0, 0, 0, 3, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(payloadOf(u"Blob"), (Bytes{0, 0, 0, 4, 0xAA, 0xBB}));

    // getValueType reports the payload tag, so Small and Large both answer 3.
    for (const auto& [name, tag] : {std::pair{u"Text", 1}, {u"List", 2}, {u"Small", 3}, {u"Large", 3}, {u"Blob", 4}}) {
        int32 type = 0;
        ASSERT_TRUE(entry.getValueType(name, type).succeeded());
        EXPECT_EQ(type, tag);
    }
}

TEST_F(QvSecureEntryTest, ValuesReadBackThroughTheirOwnGetter)
{
    QvSecureEntry entry(kKeyPath, QvClearEntry::kCurrentUser);
    ASSERT_TRUE(entry.setString(u"Text", u"p\u00e4ss \U0001F511").succeeded());
    ASSERT_TRUE(entry.setMultiString(u"List", QvRegMultiString{u"one", u"", u"three"}).succeeded());
    ASSERT_TRUE(entry.setMultiString(u"Empty", QvRegMultiString{}).succeeded());
    ASSERT_TRUE(entry.setInt32(u"Negative", -2).succeeded());
    ASSERT_TRUE(entry.setInt64(u"Large", -(int64{1} << 40)).succeeded());
    ASSERT_TRUE(entry.setBinary(u"Blob", QvMemBlock()).succeeded());

    QvString text;
    QvRegMultiString list;
    // Pre-filled so that an empty list or block read back shows the getter overwrote them.
    QvRegMultiString empty{u"d"};
    int32 negative = 0;
    int64 large = 0;
    QvMemBlock blob("d", 1);
    EXPECT_TRUE(entry.getString(u"Text", text, u"").succeeded());
    EXPECT_TRUE(entry.getMultiString(u"List", list, QvRegMultiString()).succeeded());
    EXPECT_TRUE(entry.getMultiString(u"Empty", empty, QvRegMultiString()).succeeded());
    EXPECT_TRUE(entry.getInt32(u"Negative", negative, 0).succeeded());
    EXPECT_TRUE(entry.getInt64(u"Large", large, 0).succeeded());
    EXPECT_TRUE(entry.getBinary(u"Blob", blob, QvMemBlock()).succeeded());
    EXPECT_EQ(qvtest::wide(text), u"p\u00e4ss \U0001F511");
    // A string read from this entry is marked secure.
    EXPECT_TRUE(text.isSecure());
    EXPECT_EQ(list, (QvRegMultiString{u"one", u"", u"three"}));
    EXPECT_TRUE(empty.items().empty());
    EXPECT_EQ(negative, -2);
    EXPECT_EQ(large, -(int64{1} << 40));
    EXPECT_EQ(blob.getSize(), 0u);
}

TEST_F(QvSecureEntryTest, IntegersOfEitherWidthShareTheirTag)
{
    QvSecureEntry entry(kKeyPath, QvClearEntry::kCurrentUser);
    struct Case
    {
        int64 stored;
        int32 expectedCode;
        int32 expected32;
    };
    // int64 values inside the int32 range read through getInt32. 2^40 and INT32_MAX + 1 fail with
    // eInvalidType and leave the default 99.
    const Case cases[] = {
        {5, QvError::eNoError, 5},
        {-5, QvError::eNoError, -5},
        {INT32_MAX, QvError::eNoError, INT32_MAX},
        {INT32_MIN, QvError::eNoError, INT32_MIN},
        {int64{1} << 40, QvError::eInvalidType, 99},
        {int64{INT32_MAX} + 1, QvError::eInvalidType, 99},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(entry.setInt64(u"Value", c.stored).succeeded());
        int32 value = 0;
        EXPECT_EQ(entry.getInt32(u"Value", value, 99).getCode(), c.expectedCode) << c.stored;
        EXPECT_EQ(value, c.expected32) << c.stored;
    }

    // A 32-bit value has no 64-bit payload to read.
    ASSERT_TRUE(entry.setInt32(u"Value", 7).succeeded());
    int64 wide = 0;
    EXPECT_TRUE(entry.getInt64(u"Value", wide, 88).failed());
    EXPECT_EQ(wide, 88);
}

TEST_F(QvSecureEntryTest, AGetterOfAnotherTypeFailsAndKeepsTheDefault)
{
    QvSecureEntry entry(kKeyPath, QvClearEntry::kCurrentUser);
    ASSERT_TRUE(entry.setString(u"Text", u"5").succeeded());
    ASSERT_TRUE(entry.setInt32(u"Number", 5).succeeded());

    int32 number = 0;
    // Each mismatched getter returns eInvalidType and writes its default; a missing name gives
    // eNotFound and also writes the default.
    EXPECT_EQ(entry.getInt32(u"Text", number, 42).getCode(), QvError::eInvalidType);
    EXPECT_EQ(number, 42);
    QvString text;
    EXPECT_EQ(entry.getString(u"Number", text, u"dflt").getCode(), QvError::eInvalidType);
    EXPECT_EQ(qvtest::wide(text), u"dflt");
    QvMemBlock blob;
    EXPECT_EQ(entry.getBinary(u"Text", blob, QvMemBlock("d", 1)).getCode(), QvError::eInvalidType);
    EXPECT_TRUE(blob.equals(QvMemBlock("d", 1)));
    QvRegMultiString list;
    EXPECT_EQ(entry.getMultiString(u"Text", list, QvRegMultiString{u"d"}).getCode(), QvError::eInvalidType);
    EXPECT_EQ(list, (QvRegMultiString{u"d"}));

    EXPECT_EQ(entry.getString(u"Missing", text, u"absent").getCode(), QvError::eNotFound);
    EXPECT_EQ(qvtest::wide(text), u"absent");
}

TEST_F(QvSecureEntryTest, AValueOfAnotherUserKeyDoesNotRead)
{
    QvSecureEntry entry(kKeyPath, QvClearEntry::kCurrentUser);
    ASSERT_TRUE(entry.setString(u"Text", u"secret").succeeded());

    // Another user key: the blob no longer authenticates.
    std::filesystem::remove(userKeyFile());
    ASSERT_TRUE(entry.setString(u"Other", u"made a new key").succeeded());
    QvString text;
    const QvResult result = entry.getString(u"Text", text, u"dflt");
    EXPECT_TRUE(result.failed());
    EXPECT_NE(qvtest::message(result).find("CryptUnprotectData"), std::string::npos) << qvtest::message(result);
    EXPECT_EQ(qvtest::wide(text), u"dflt");
}

TEST_F(QvSecureEntryTest, ADamagedBlobDoesNotRead)
{
    QvSecureEntry entry(kKeyPath, QvClearEntry::kCurrentUser);
    ASSERT_TRUE(entry.setInt32(u"Number", 5).succeeded());
    qvtest::RawValue stored;
    ASSERT_EQ(qvtest::readRawValue(kRawKeyPath, u"Number", stored), 0u);
    // Flips the lowest bit of the blob's last byte and writes the blob back raw.
    stored.bytes.back() ^= 1;
    qvtest::writeRawValue(kRawKeyPath, u"Number", reg::kRegBinary, stored.bytes);
    int32 number = 0;
    EXPECT_TRUE(entry.getInt32(u"Number", number, 42).failed());
    EXPECT_EQ(number, 42);
}

TEST_F(QvSecureEntryTest, SubEntriesKeepTheScope)
{
    // Made with view 3, yet the sub-entry reports view 0: only the scope carries over, and the
    // path gains /Proxy.
    QvSecureEntry entry(kKeyPath, QvClearEntry::kLocalMachine, 3);
    const std::unique_ptr<QvRegEntry> sub = entry.getSubEntry(u"Proxy");
    auto* secure = dynamic_cast<QvSecureEntry*>(sub.get());
    ASSERT_NE(secure, nullptr);
    EXPECT_EQ(secure->getScope(), QvClearEntry::kLocalMachine);
    EXPECT_EQ(secure->getView(), 0);
    EXPECT_EQ(qvtest::wide(secure->getKeyPath()), std::u16string(kKeyPath) + u"/Proxy");
    ASSERT_TRUE(secure->setString(u"User", u"alice").succeeded());
    EXPECT_TRUE(std::filesystem::exists(machineKeyFile()));
    EXPECT_FALSE(std::filesystem::exists(userKeyFile()));
}

// The test runs itself in a child process (marked by kChildVariable), which
// writes the value that the parent then reads.
constexpr const char* kChildVariable = "QV_TEST_SECURE_ENTRY_CHILD";

TEST_F(QvSecureEntryTest, ValuesWrittenByOneProcessReadInAnother)
{
    // Child branch: the marker holds the parent's root. Both QV_REGISTRY_ROOT and RegistryStore
    // are pointed there because the child's own fixture made a separate root. Returning passes the
    // test, so the child exits with 0.
    if (const char* parentRoot = std::getenv(kChildVariable)) {
        qvtest::ScopedEnvironmentVariable parentRegistry("QV_REGISTRY_ROOT", std::string(parentRoot));
        reg::RegistryStore::setRootFolder(parentRoot);
        QvSecureEntry entry(kKeyPath, QvClearEntry::kCurrentUser);
        ASSERT_TRUE(entry.setString(u"FromChild", u"written by the child").succeeded());
        return;
    }

    // Re-runs this executable, found through /proc/self/exe, with a filter so that only this test
    // runs.
    const std::string executable = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=QvSecureEntryTest.ValuesWrittenByOneProcessReadInAnother";
    std::vector<char*> arguments = {const_cast<char*>(executable.c_str()), filter.data(), nullptr};
    pid_t child = 0;
    {
        // The marker is set only around the spawn; the child inherits it, and it is gone again
        // before the parent reads.
        qvtest::ScopedEnvironmentVariable marker(kChildVariable, _root.path().string());
        ASSERT_EQ(::posix_spawn(&child, executable.c_str(), nullptr, nullptr, arguments.data(), environ), 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    QvString text;
    // Succeeds only when the parent can unprotect the blob the child wrote, so both processes must
    // use the same key file under the shared root.
    ASSERT_TRUE(QvSecureEntry(kKeyPath, QvClearEntry::kCurrentUser).getString(u"FromChild", text, u"").succeeded());
    EXPECT_EQ(qvtest::wide(text), u"written by the child");
}

} // namespace

} // namespace qv_secure_entry_test

