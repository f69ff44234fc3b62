/*
 * Tests the platform facade against fake version, processor and user-name sources installed per
 * test. TearDown removes every fake and clears the cached version record, so each test starts from
 * a fresh lookup. useRecord feeds one fixed record, optionally refusing the extended query, and
 * resets the cache after installing the source. The cases check the OS text built from the
 * record's version, build, service pack, product type, suite mask and processor; the NT 4.0 paths
 * that read a temporary machine hive; the version and processor predicates; user-name trimming and
 * failures; and the language name taken from the locale.
 */
#include "runtime/Code/QvPlatform.h"

#include <gtest/gtest.h>

#include "platform/system/OsVersion.h"
#include "platform/system/UserName.h"
#include "runtime/Code/QvNativeText.h"
#include "runtime/Registry/QvClearEntry.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "tests/support/QvTestLog.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryRegistryRoot.h"

namespace {

using platform::system::OsVersionInfo;

// One fake version record: the fields copied into OsVersionInfo, plus the processor architecture,
// which is reported through its own hook.
struct WindowsRecord
{
    uint32 platformId;
    uint32 major;
    uint32 minor;
    uint32 build;
    const char16_t* servicePack;
    uint8 productType;
    uint16 suiteMask;
    uint16 processor;
};

class QvPlatformTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        platform::system::setVersionSourceForTesting(nullptr);
        platform::system::setNativeProcessorArchitectureForTesting(std::nullopt);
        platform::system::setUserNameSourceForTesting(nullptr);
        QvPlatform::resetVersionInfoForTesting();
    }

    // The NT 4.0 texts read the machine hive.
    qvtest::TemporaryRegistryRoot registryRoot;

    static void useRecord(const WindowsRecord& windows, bool extendedAvailable = true)
    {
        // The record is captured by value. When the extended query is asked for and
        // extendedAvailable is false, the source returns false. The basic query fills only
        // platform, version, build and service pack, never productType or suiteMask; the NT 4.0
        // registry test relies on this.
        platform::system::setVersionSourceForTesting([windows, extendedAvailable](OsVersionInfo& info, bool extended) {
            if (extended && !extendedAvailable) return false;
            info.platformId = windows.platformId;
            info.majorVersion = windows.major;
            info.minorVersion = windows.minor;
            info.buildNumber = windows.build;
            info.servicePack = windows.servicePack;
            if (extended) {
                info.productType = windows.productType;
                info.suiteMask = windows.suiteMask;
            }
            return true;
        });
        platform::system::setNativeProcessorArchitectureForTesting(windows.processor);
        // The reset must come after the new source is in place, or the next query would reuse the
        // record cached from the previous row.
        QvPlatform::resetVersionInfoForTesting();
    }
};

constexpr uint16 kX86 = platform::system::kProcessorIntel;
constexpr uint16 kX64 = platform::system::kProcessorAmd64;
constexpr uint16 kIA64 = platform::system::kProcessorItanium;
constexpr uint8 kWorkstation = platform::system::kProductWorkstation;
constexpr uint8 kDomainController = platform::system::kProductDomainController;
constexpr uint8 kServer = platform::system::kProductServer;

TEST_F(QvPlatformTest, WindowsRecordsGiveTheWindowsText)
{
    struct Case
    {
        WindowsRecord record;
        const char16_t* text;
    };
    // Each row is fed in turn and the whole text compared. Example: 6.1, workstation, x64,
    // "Service Pack 1" gives "... 7 Professional x64 Edition Service Pack 1 (Build 7601)". An
    // empty service pack leaves two spaces before "(Build". The 6.4 row has no name and prints the
    // numbers instead. Rows with platform id 1 end with no build. Their service-pack text, such as
    // " C" or " A", picks a suffix and is not printed.
    const Case cases[] = {
        {{2, 6, 1, 7601, u"Service Pack 1", kWorkstation, 0, kX64},
         u"Microsoft Windows 7 Professional x64 Edition Service Pack 1 (Build 7601)"},
        {{2, 6, 1, 7600, u"", kServer, 0x0002, kX64},
         u"Microsoft Windows Server 2008 R2, Enterprise x64 Edition  (Build 7600)"},
        {{2, 5, 2, 3790, u"Service Pack 2", kWorkstation, 0, kX64},
         u"Microsoft Windows XP Professional x64 Edition Service Pack 2 (Build 3790)"},
        {{2, 5, 1, 2600, u"Service Pack 3", kWorkstation, 0x0200, kX86},
         u"Microsoft Windows XP Home Edition Service Pack 3 (Build 2600)"},
        {{2, 10, 0, 14393, u"", kServer, 0, kX64},
         u"Microsoft Windows Server 2015, Standard x64 Edition  (Build 14393)"},
        {{2, 6, 4, 9841, u"", kWorkstation, 0, kX86}, u"Microsoft Windows 6.4 Professional  (Build 9841)"},
        {{2, 5, 2, 3790, u"", kServer, 0x2000, kX86}, u"Microsoft Windows Storage Server 2003  (Build 3790)"},
        {{2, 6, 0, 6001, u"", kServer, 0x8000, kIA64},
         u"Microsoft Windows Home Server 2008 Itanium Edition  (Build 6001)"},
        {{2, 5, 2, 3790, u"", kDomainController, 0x0400, kX86},
         u"Microsoft Windows Server 2003, Web Edition  (Build 3790)"},
        {{2, 6, 0, 6000, u"", kServer, 0x4000 | 0x0080, kX86},
         u"Microsoft Windows Server 2008, Datacenter Edition  (Build 6000)"},
        {{2, 6, 3, 9600, u"", kServer, 0x4000, kX86},
         u"Microsoft Windows Server 2012 R2, Compute Cluster Edition  (Build 9600)"},
        {{2, 6, 2, 9200, u"", kWorkstation, 0, kX64}, u"Microsoft Windows 8 Professional x64 Edition  (Build 9200)"},
        {{2, 6, 3, 9600, u"", kWorkstation, 0, kX86}, u"Microsoft Windows 8.1 Professional  (Build 9600)"},
        {{2, 6, 0, 6002, u"Service Pack 2", kWorkstation, 0, kX86},
         u"Microsoft Windows Vista Professional Service Pack 2 (Build 6002)"},
        {{2, 5, 0, 2195, u"Service Pack 4", kServer, 0x0080, kX86},
         u"Microsoft Windows 2000 Datacenter Server Service Pack 4 (Build 2195)"},
        {{2, 5, 0, 2195, u"", kServer, 0x0002, kX86}, u"Microsoft Windows 2000 Advanced Server  (Build 2195)"},
        {{2, 5, 0, 2195, u"", kWorkstation, 0, kX86}, u"Microsoft Windows 2000 Professional  (Build 2195)"},
        {{2, 4, 0, 1381, u"Service Pack 6", kWorkstation, 0, kX86},
         u"Microsoft Windows NT Workstation 4.0 Service Pack 6 (Build 1381)"},
        {{2, 4, 0, 1381, u"", kServer, 0x0002, kX86},
         u"Microsoft Windows NT Server 4.0, Enterprise Edition  (Build 1381)"},
        {{2, 4, 0, 1381, u"", kServer, 0, kX86}, u"Microsoft Windows NT Server 4.0  (Build 1381)"},
        {{2, 3, 51, 1057, u"", kServer, 0, kX86}, u"Microsoft Windows NT  (Build 1057)"},
        {{1, 4, 0, 0x04000395, u" C", 0, 0, kX86}, u"Microsoft Windows 95 OSR2"},
        {{1, 4, 0, 950, u"", 0, 0, kX86}, u"Microsoft Windows 95"},
        {{1, 4, 10, 2222, u" A", 0, 0, kX86}, u"Microsoft Windows 98 SE"},
        {{1, 4, 10, 1998, u"", 0, 0, kX86}, u"Microsoft Windows 98"},
        {{1, 4, 90, 3000, u"", 0, 0, kX86}, u"Microsoft Windows Millennium Edition"},
        {{0, 3, 11, 0, u"", 0, 0, kX86}, u"Microsoft Windows Win32s"},
    };
    // useRecord resets the cache on every row, so no row sees the previous row's text.
    for (const Case& test : cases) {
        useRecord(test.record);
        EXPECT_EQ(std::u16string(QvPlatform::getOsVersionString().getText()), test.text);
    }
}

TEST_F(QvPlatformTest, BasicRecordsOfNT4AskTheRegistry)
{
    // No ProductOptions key on a fresh machine: a workstation.
    useRecord({2, 4, 0, 1381, u"Service Pack 5", 0, 0, kX86}, false);
    // With the extended query refused and no ProductOptions key under the temporary root, 4.0
    // reads as "Professional".
    EXPECT_EQ(QvPlatform::getOsVersionString(), u"Microsoft Windows NT Professional 4.0 Service Pack 5 (Build 1381)");

    // Each ProductType value is written before the text is asked for. The text follows every
    // write, so the registry is read on each call and not kept with the cached record.
    QvClearEntry productOptions(u"SYSTEM/CurrentControlSet/Control/ProductOptions", QvClearEntry::kLocalMachine);
    const struct
    {
        const char16_t* productType;
        const char16_t* text;
    } cases[] = {
        {u"LanmanNT", u"Microsoft Windows NT Server 4.0 Service Pack 5 (Build 1381)"},
        {u"SERVERNT", u"Microsoft Windows NT Advanced Server 4.0 Service Pack 5 (Build 1381)"},
        {u"WinNT", u"Microsoft Windows NT Professional 4.0 Service Pack 5 (Build 1381)"},
    };
    for (const auto& test : cases) {
        ASSERT_TRUE(productOptions.setString(u"ProductType", test.productType).succeeded());
        EXPECT_EQ(QvPlatform::getOsVersionString(), test.text);
    }
}

TEST_F(QvPlatformTest, ServicePack6WithItsHotfixIs6a)
{
    useRecord({2, 4, 0, 1381, u"service pack 6", kWorkstation, 0, kX86});
    // Until the hotfix key exists, the lowercase service-pack text is printed as it came.
    EXPECT_EQ(QvPlatform::getOsVersionString(), u"Microsoft Windows NT Workstation 4.0 service pack 6 (Build 1381)");
    // This value stays under the temporary root for the rest of the test.
    ASSERT_TRUE(QvClearEntry(u"SOFTWARE/Microsoft/Windows NT/CurrentVersion/Hotfix/Q246009", QvClearEntry::kLocalMachine)
                    .setInt32(u"Installed", 1)
                    .succeeded());
    // With the hotfix installed, a 4.0 record with pack 6 is printed as "Service Pack 6a",
    // replacing the record's own text.
    EXPECT_EQ(QvPlatform::getOsVersionString(), u"Microsoft Windows NT Workstation 4.0 Service Pack 6a (Build 1381)");

    useRecord({2, 5, 0, 2195, u"Service Pack 6", kWorkstation, 0, kX86});
    // The same pack on 5.0 is printed unchanged, even though the hotfix value is still present.
    EXPECT_EQ(QvPlatform::getOsVersionString(), u"Microsoft Windows 2000 Professional Service Pack 6 (Build 2195)");
}

TEST_F(QvPlatformTest, ThisSystemDescribesItself)
{
    // Uses the real version source and expects its host description. Every "or later" check holds
    // on the host, but the exact Server 2003 and Vista checks fail.
    QvPlatform::resetVersionInfoForTesting();
    OsVersionInfo host;
    ASSERT_TRUE(platform::system::getVersionEx(host, true));
    EXPECT_EQ(QvPlatform::getOsVersionString(), QvNativeText::fromUTF8(host.hostDescription));
    EXPECT_TRUE(QvPlatform::isWindows2000(true));
    EXPECT_TRUE(QvPlatform::isXP(true));
    EXPECT_TRUE(QvPlatform::isServer2003(true));
    EXPECT_FALSE(QvPlatform::isServer2003(false));
    EXPECT_TRUE(QvPlatform::isVista(true));
    EXPECT_FALSE(QvPlatform::isVista(false));
    // Expected true only in a 32-bit build.
    EXPECT_EQ(QvPlatform::isWow64Process(), sizeof(void*) == 4);
}

TEST_F(QvPlatformTest, PredicatesFollowTheRecord)
{
    struct Case
    {
        WindowsRecord record;
        bool win2000, win2000OrLater, xp, xpOrLater, server2003, server2003OrLater, vista, vistaOrLater;
    };
    // Example: 5.2 counts as XP when the product type is workstation and as Server 2003 otherwise,
    // on either processor. 10.0 passes every "or later" check and no exact one. The platform id 1
    // record fails all of them.
    const Case cases[] = {
        {{2, 5, 0, 0, u"", kWorkstation, 0, kX86}, true, true, false, false, false, false, false, false},
        {{2, 5, 1, 0, u"", kWorkstation, 0, kX86}, false, true, true, true, false, false, false, false},
        // XP x64 is a 5.2 workstation on x64; no Server 2003.
        {{2, 5, 2, 0, u"", kWorkstation, 0, kX64}, false, true, true, true, false, false, false, false},
        {{2, 5, 2, 0, u"", kServer, 0, kX64}, false, true, false, true, true, true, false, false},
        {{2, 5, 2, 0, u"", kServer, 0, kX86}, false, true, false, true, true, true, false, false},
        {{2, 6, 0, 0, u"", kWorkstation, 0, kX86}, false, true, false, true, false, true, true, true},
        {{2, 10, 0, 0, u"", kWorkstation, 0, kX86}, false, true, false, true, false, true, false, true},
        {{1, 4, 10, 0, u"", 0, 0, kX86}, false, false, false, false, false, false, false, false},
    };
    for (const Case& test : cases) {
        useRecord(test.record);
        SCOPED_TRACE(testing::Message() << test.record.major << "." << test.record.minor);
        EXPECT_EQ(QvPlatform::isWindows2000(false), test.win2000);
        EXPECT_EQ(QvPlatform::isWindows2000(true), test.win2000OrLater);
        EXPECT_EQ(QvPlatform::isXP(false), test.xp);
        EXPECT_EQ(QvPlatform::isXP(true), test.xpOrLater);
        EXPECT_EQ(QvPlatform::isServer2003(false), test.server2003);
        EXPECT_EQ(QvPlatform::isServer2003(true), test.server2003OrLater);
        // Needs both an exact Server 2003 match and an x64 processor, so the 5.2 server row on x86
        // gives false.
        EXPECT_EQ(QvPlatform::isServer2003OnX64(), test.server2003 && test.record.processor == kX64);
        EXPECT_EQ(QvPlatform::isVista(false), test.vista);
        EXPECT_EQ(QvPlatform::isVista(true), test.vistaOrLater);
    }
}

TEST_F(QvPlatformTest, NoRecordMeansEveryPredicateIsFalse)
{
    // With a source that always fails, the text falls back to the bare prefix. Every predicate,
    // including isWow64Process, answers false.
    platform::system::setVersionSourceForTesting([](OsVersionInfo&, bool) { return false; });
    QvPlatform::resetVersionInfoForTesting();
    EXPECT_FALSE(QvPlatform::loadVersionInfo());
    EXPECT_EQ(QvPlatform::getOsVersionString(), u"Microsoft Windows");
    EXPECT_FALSE(QvPlatform::isWindows2000(true));
    EXPECT_FALSE(QvPlatform::isXP(true));
    EXPECT_FALSE(QvPlatform::isServer2003(true));
    EXPECT_FALSE(QvPlatform::isServer2003OnX64());
    EXPECT_FALSE(QvPlatform::isVista(true));
    EXPECT_FALSE(QvPlatform::isWow64Process());

    // Not cached: the next call tries again.
    platform::system::setVersionSourceForTesting(nullptr);
    // The failure was not cached, so after the real source returns this succeeds without any
    // reset.
    EXPECT_TRUE(QvPlatform::loadVersionInfo());
}

TEST_F(QvPlatformTest, ProcessorPredicates)
{
    const struct
    {
        uint16 architecture;
        bool x64, itanium, sixtyFourBit;
    } cases[] = {{9, true, false, true}, {6, false, true, true}, {12, false, false, true}, {0, false, false, false}};
    for (const auto& test : cases) {
        // No reset is needed between rows: each call sees the newly set architecture.
        platform::system::setNativeProcessorArchitectureForTesting(test.architecture);
        EXPECT_EQ(QvPlatform::getNativeProcessorArchitecture(), test.architecture);
        EXPECT_EQ(QvPlatform::isX64(), test.x64);
        EXPECT_EQ(QvPlatform::isItanium(), test.itanium);
        EXPECT_EQ(QvPlatform::is64BitMachine(), test.sixtyFourBit);
    }
}

TEST_F(QvPlatformTest, UserNameDropsTheDomain)
{
    platform::system::setUserNameSourceForTesting([](int format, std::string& name) {
        // The display format gets the full display name. Any other format gets a domain-qualified
        // name, which getUserName(false) trims to the part after the backslash.
        name = format == platform::system::kNameDisplay ? "Jane Q. Doe" : "DOMAIN\\jane";
        return 0u;
    });
    QvString name;
    EXPECT_EQ(QvPlatform::getUserName(name, false).getCode(), QvError::eNoError);
    EXPECT_EQ(name, u"jane");
    EXPECT_EQ(QvPlatform::getUserName(name, true).getCode(), QvError::eNoError);
    EXPECT_EQ(name, u"Jane Q. Doe");

    platform::system::setUserNameSourceForTesting([](int, std::string& name) {
        name = "plain";
        return 0u;
    });
    QvPlatform::getUserName(name, false);
    // A name with no backslash is kept whole.
    EXPECT_EQ(name, u"plain");
}

TEST_F(QvPlatformTest, UserNameFailures)
{
    // The same failure code gives two outcomes. A display-name request succeeds with an empty
    // name. A plain-name request returns eNotFound, with the call and its code in the message.
    // Both clear the stale value.
    platform::system::setUserNameSourceForTesting([](int, std::string&) { return platform::system::kErrorNoneMapped; });
    QvString name(u"stale");
    EXPECT_EQ(QvPlatform::getUserName(name, true).getCode(), QvError::eNoError);
    EXPECT_EQ(name, u"");

    name = u"stale";
    const QvResult result = QvPlatform::getUserName(name, false);
    EXPECT_EQ(result.getCode(), QvError::eNotFound);
    EXPECT_NE(std::u16string(result.getMessage()).find(u"\"GetUserNameEx\" returned Win32 error [1332]"),
              std::u16string::npos);
    EXPECT_EQ(name, u"");
}

TEST_F(QvPlatformTest, LanguageComesFromTheLocale)
{
    // The second ScopedEnvironmentVariable overrides the first while both are alive. An unknown
    // locale gives an empty name and one level-2 record carrying code 87.
    qvtest::ScopedEnvironmentVariable all("LC_ALL", "fr_FR.UTF-8");
    EXPECT_EQ(QvPlatform::getLanguageString(), u"French");

    qvtest::ScopedEnvironmentVariable unknown("LC_ALL", "xx_XX");
    QvTestLog log;
    EXPECT_EQ(QvPlatform::getLanguageString(), u"");
    ASSERT_EQ(log.count(u"QvPlatform::getLanguageString() Unable to get language (87)"), 1u);
    EXPECT_EQ(log.records().back().level, 2);
}

} // namespace
