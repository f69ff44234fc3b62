/*
 * Tests JInetStorageAccess, which opens registry entries under the product configuration's key and
 * root once both a persistent storage and a product configuration are set. Each plain place yields
 * a new QvClearEntry at a fixed sub-path, while auth info yields a QvSecureEntry when DPAPI can be
 * used and a QvEncryptedEntry under the computer-bound key otherwise. If either service is
 * missing, every place returns null and the refusal is logged. The fixture points QV_REGISTRY_ROOT
 * at a temporary root, fixes the network adapter list to empty and forgets any cached
 * computer-bound key before installing both services, and it undoes the adapter and key state
 * afterwards. JInetPersistentRegistryStorage is also checked as service 406.
 */
#include "sockets/JInet/Interface/JInetStorageAccess.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dpapi/Crypt32.h"
#include "platform/loader/SystemLibraries.h"
#include "platform/net/NetworkAdapters.h"
#include "runtime/Code/CCrypt32_Dll.h"
#include "runtime/Registry/QvClearEntry.h"
#include "runtime/Registry/QvEncryptedEntry.h"
#include "runtime/Registry/QvSecureEntry.h"
#include "sockets/JInet/Interface/JInetPersistentRegistryStorage.h"
#include "sockets/JInet/Interface/JInetProductConfig.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "tests/support/QvTestLog.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryRegistryRoot.h"
#include "tests/support/WideText.h"

namespace {

using sockets::jinet::JInetPersistentRegistryStorage;
using sockets::jinet::JInetProductConfig;
using sockets::jinet::JInetStorageAccess;
using RootKey = QvClearEntry::RootKey;

// Every expected path below starts with this key. Only openOldConnectionInfo uses the old key.
constexpr const QvChar* kProductKey = u"Software/MorvaneInc/Tessarin";
constexpr const QvChar* kOldProductKey = u"Software/Vaskel/Tessarin";
// The auth info key is the product key followed by "/AuthInfo".
constexpr const QvChar* kAuthInfoPath = u"Software/MorvaneInc/Tessarin/AuthInfo";

// Only the root varies between tests. The other arguments follow the product configuration's
// order, with credentials not disabled and SSL for direct connections on.
std::shared_ptr<JInetProductConfig> productConfig(int32 registryRoot)
{
    return std::make_shared<JInetProductConfig>(registryRoot, 1, kProductKey, kOldProductKey,
                                                u"https://www.example.com/", false, true);
}

// While it lives, the "CRYPT32.DLL" stand-in lacks CryptProtectData, so the
// data-protection API table cannot be bound, as on a system without DPAPI.
class DpapiMadeUnusable
{
public:
    DpapiMadeUnusable()
    {
        // CCrypt32_Dll::destroy() follows each registration so the registered table is what the
        // next binding sees.
        platform::loader::registerLibrary("CRYPT32.DLL", {{"CryptProtectData", nullptr}});
        CCrypt32_Dll::destroy();
    }
    ~DpapiMadeUnusable()
    {
        // Puts the real CryptProtectData entry back, so later tests can bind DPAPI again.
        platform::loader::registerLibrary(
            "CRYPT32.DLL", {{"CryptProtectData", platform::loader::toEntryPoint(&platform::dpapi::cryptProtectData)}});
        CCrypt32_Dll::destroy();
    }
    // Not copyable, so the restore in the destructor runs only once.
    DpapiMadeUnusable(const DpapiMadeUnusable&) = delete;
    DpapiMadeUnusable& operator=(const DpapiMadeUnusable&) = delete;
};

class JInetStorageAccessTest : public ::testing::Test
{
protected:
    // _root is declared before _environment, so the temporary root exists before its path is put
    // into the variable.
    JInetStorageAccessTest() : _environment("QV_REGISTRY_ROOT", _root.path().string())
    {
        // The computer-bound key must not depend on this machine's adapters.
        platform::net::setAdapterSourceForTesting([](std::vector<platform::net::AdapterInfo>& adapters) {
            adapters.clear();
            return 0u;
        });
        // The cached key is dropped after the adapter source changes, so the next key is derived
        // from the empty list.
        QvEncryptedEntry::forgetSystemBoundKeyForTesting();
        _access.setStorage(std::make_shared<JInetPersistentRegistryStorage>());
        _access.setProductConfig(productConfig(QvClearEntry::kCurrentUser));
    }
    ~JInetStorageAccessTest() override
    {
        // Resets the adapter source and forgets the key again, so later tests do not inherit this
        // test's key.
        platform::net::setAdapterSourceForTesting({});
        QvEncryptedEntry::forgetSystemBoundKeyForTesting();
    }

    qvtest::TemporaryRegistryRoot _root;
    qvtest::ScopedEnvironmentVariable _environment;
    JInetStorageAccess _access;
};

struct PathCase
{
    const char* operation;
    std::function<std::shared_ptr<QvRegEntry>(const JInetStorageAccess&)> open;
    std::u16string path;
};

// Sub-paths are appended to the product key. A protocol number is appended in decimal without
// padding, so 12 gives "Proto12", and a manual item name is appended as given, such as "0003".
std::vector<PathCase> plainPathCases()
{
    return {
        {"openConnectionInfo", [](const JInetStorageAccess& a) { return a.openConnectionInfo(); },
         u"Software/MorvaneInc/Tessarin/ConnectionInfo"},
        {"openOldConnectionInfo", [](const JInetStorageAccess& a) { return a.openOldConnectionInfo(); },
         u"Software/Vaskel/Tessarin/ConnectionInfo"},
        {"openProductKey", [](const JInetStorageAccess& a) { return a.openProductKey(); },
         u"Software/MorvaneInc/Tessarin"},
        {"openLastGood", [](const JInetStorageAccess& a) { return a.openLastGood(); },
         u"Software/MorvaneInc/Tessarin/ConnectionInfo/LastGood"},
        {"openLastGoodProto(1)", [](const JInetStorageAccess& a) { return a.openLastGoodProto(1); },
         u"Software/MorvaneInc/Tessarin/ConnectionInfo/LastGood/Proto1"},
        {"openLastGoodProto(0)", [](const JInetStorageAccess& a) { return a.openLastGoodProto(0); },
         u"Software/MorvaneInc/Tessarin/ConnectionInfo/LastGood/Proto0"},
        {"openLastGoodProto(12)", [](const JInetStorageAccess& a) { return a.openLastGoodProto(12); },
         u"Software/MorvaneInc/Tessarin/ConnectionInfo/LastGood/Proto12"},
        {"openManual", [](const JInetStorageAccess& a) { return a.openManual(); },
         u"Software/MorvaneInc/Tessarin/ConnectionInfo/Manual"},
        {"openManualItem(0003)", [](const JInetStorageAccess& a) { return a.openManualItem(u"0003"); },
         u"Software/MorvaneInc/Tessarin/ConnectionInfo/Manual/0003"},
        {"openLinkMonitor", [](const JInetStorageAccess& a) { return a.openLinkMonitor(); },
         u"Software/MorvaneInc/Tessarin/LinkMonitor"},
    };
}

TEST_F(JInetStorageAccessTest, EachPlaceIsAPlainEntryAtItsPathUnderTheCurrentUser)
{
    for (const PathCase& c : plainPathCases()) {
        SCOPED_TRACE(c.operation);
        const std::shared_ptr<QvRegEntry> entry = c.open(_access);
        // The cast must succeed and the QvSecureEntry check must fail, so each place is a plain
        // entry and not a protected one.
        const auto* clear = dynamic_cast<const QvClearEntry*>(entry.get());
        ASSERT_NE(clear, nullptr);
        EXPECT_EQ(dynamic_cast<const QvSecureEntry*>(clear), nullptr);
        EXPECT_EQ(qvtest::wide(clear->getKeyPath()), c.path);
        EXPECT_EQ(clear->getRoot(), RootKey::CurrentUser);
        // View 0 is the default registry view.
        EXPECT_EQ(clear->getView(), 0);

        // The value lands at that key of the real registry, and every call gives a fresh entry.
        ASSERT_TRUE(entry->setInt32(u"Probe", 42).succeeded());
        const std::shared_ptr<QvRegEntry> again = c.open(_access);
        // Different pointers show that each call opens a new entry instead of returning a cached
        // one.
        EXPECT_NE(again.get(), entry.get());
        int32 value = 0;
        EXPECT_TRUE(QvClearEntry(QvString(c.path.c_str()), QvClearEntry::kCurrentUser)
                        .getInt32(u"Probe", value, 0)
                        .succeeded());
        EXPECT_EQ(value, 42);
    }
}

TEST_F(JInetStorageAccessTest, EntriesUseTheProductConfigurationsRoot)
{
    // Unlike JInetConfig's product slot, JInetStorageAccess accepts a second product
    // configuration, and later entries use its root.
    _access.setProductConfig(productConfig(QvClearEntry::kLocalMachine));
    const std::shared_ptr<QvRegEntry> lastGood = _access.openLastGoodProto(1);
    const auto* clear = dynamic_cast<const QvClearEntry*>(lastGood.get());
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->getRoot(), RootKey::LocalMachine);

    const std::shared_ptr<QvRegEntry> authInfo = _access.openAuthInfo();
    // Cast to the QvClearEntry base, so the root check holds whichever protected entry type auth
    // info is.
    const auto* protectedEntry = dynamic_cast<const QvClearEntry*>(authInfo.get());
    ASSERT_NE(protectedEntry, nullptr);
    EXPECT_EQ(protectedEntry->getRoot(), RootKey::LocalMachine);
}

TEST_F(JInetStorageAccessTest, AuthInfoIsProtectedWithDpapiWhereItWorks)
{
    // Precondition: DPAPI must be usable here for auth info to be a QvSecureEntry.
    ASSERT_TRUE(QvSecureEntry::isDpapiUsable());
    const std::shared_ptr<QvRegEntry> entry = _access.openAuthInfo();
    const auto* secure = dynamic_cast<const QvSecureEntry*>(entry.get());
    ASSERT_NE(secure, nullptr);
    EXPECT_EQ(qvtest::wide(secure->getKeyPath()), kAuthInfoPath);
    EXPECT_EQ(secure->getRoot(), RootKey::CurrentUser);
    EXPECT_EQ(secure->getScope(), QvClearEntry::kCurrentUser);

    ASSERT_TRUE(entry->setString(u"Password", u"secret").succeeded());
    QvString read;
    ASSERT_TRUE(_access.openAuthInfo()->getString(u"Password", read, u"").succeeded());
    EXPECT_EQ(qvtest::wide(read), u"secret");

    // Stored as a protected blob, not as the text.
    int32 storedType = 0;
    EXPECT_TRUE(QvClearEntry(kAuthInfoPath, QvClearEntry::kCurrentUser).getValueType(u"Password", storedType).succeeded());
    // Read through a plain entry, the protected value has binary type.
    EXPECT_EQ(storedType, QvRegEntry::kTypeBinary);
}

TEST_F(JInetStorageAccessTest, AuthInfoIsEncryptedUnderTheComputerBoundKeyWithoutDpapi)
{
    // DPAPI stays unusable only until this object goes out of scope at the end of the test.
    DpapiMadeUnusable withoutDpapi;
    ASSERT_FALSE(QvSecureEntry::isDpapiUsable());

    const std::shared_ptr<QvRegEntry> entry = _access.openAuthInfo();
    const auto* encrypted = dynamic_cast<const QvEncryptedEntry*>(entry.get());
    ASSERT_NE(encrypted, nullptr);
    EXPECT_EQ(qvtest::wide(encrypted->getKeyPath()), kAuthInfoPath);
    EXPECT_EQ(encrypted->getRoot(), RootKey::CurrentUser);

    ASSERT_TRUE(entry->setString(u"Password", u"secret").succeeded());
    QvString stored;
    ASSERT_TRUE(QvClearEntry(kAuthInfoPath, QvClearEntry::kCurrentUser).getString(u"Password", stored, u"").succeeded());
    // A plain read returns text that differs from what was written, so the value was encrypted.
    EXPECT_NE(qvtest::wide(stored), u"secret");

    // An empty key string means the key bound to this computer, which any entry made with it shares.
    QvString read;
    ASSERT_TRUE(QvEncryptedEntry(kAuthInfoPath, u"", QvClearEntry::kCurrentUser).getString(u"Password", read, u"")
                    .succeeded());
    EXPECT_EQ(qvtest::wide(read), u"secret");
    // A different key string cannot decrypt the value, so the read fails.
    EXPECT_TRUE(QvEncryptedEntry(kAuthInfoPath, u"another key", QvClearEntry::kCurrentUser)
                    .getString(u"Password", read, u"")
                    .failed());
}

TEST_F(JInetStorageAccessTest, BeforeBothServicesAreSetEveryPlaceIsRefusedWithAnAssertion)
{
    // Each access lacks exactly one of the two services, so both missing cases are checked.
    JInetStorageAccess withoutConfig;
    withoutConfig.setStorage(std::make_shared<JInetPersistentRegistryStorage>());
    JInetStorageAccess withoutStorage;
    withoutStorage.setProductConfig(productConfig(QvClearEntry::kCurrentUser));

    for (const JInetStorageAccess* access : {&withoutConfig, &withoutStorage}) {
        QvTestLog log;
        EXPECT_EQ(access->openAuthInfo(), nullptr);
        for (const PathCase& c : plainPathCases()) {
            EXPECT_EQ(c.open(*access), nullptr) << c.operation;
        }
        // Repeats of the same line are summed up by the log, so one is enough here.
        EXPECT_GE(log.count(u"The persistent storage or the product configuration is not installed"), 1u);
    }
}

TEST(JInetPersistentRegistryStorageTest, IsService406AndOpensEntriesInTheDefaultView)
{
    const JInetPersistentRegistryStorage storage;
    EXPECT_EQ(storage.getServiceId(), sockets::jinet::JInetServiceId::ePersistentStorage);
    EXPECT_EQ(storage.getServiceId(), 406);

    // The root passed in (Users here) and the path are used as given, in view 0.
    const std::shared_ptr<QvRegEntry> plain = storage.openEntry(u"Software/Some/Key", QvClearEntry::kUsers);
    const auto* clear = dynamic_cast<const QvClearEntry*>(plain.get());
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(qvtest::wide(clear->getKeyPath()), u"Software/Some/Key");
    EXPECT_EQ(clear->getRoot(), RootKey::Users);
    EXPECT_EQ(clear->getView(), 0);
}

} // namespace
