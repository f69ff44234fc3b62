/*
 * Answers questions about the running system from one cached version record, the native processor
 * architecture, the language and user queries, and a kernel32 table made on first use.
 * loadVersionInfo fills the cache once under a lock and publishes it with an atomic flag. record()
 * and every helper that reads it rely on an earlier successful loadVersionInfo, which isNT and the
 * public predicates call first. getOsVersionString builds its text by appending words in a fixed
 * order: server word, version word, edition, then service pack and build. Other platform ids get
 * the 9x or Win32s words instead.
 */
#include "runtime/Code/QvPlatform.h"

#include <atomic>
#include <mutex>

#include "platform/system/LocaleLanguage.h"
#include "platform/system/OsVersion.h"
#include "platform/system/UserName.h"
#include "runtime/Code/CKernel32_Dll_XPOrLater.h"
#include "runtime/Code/QvNativeText.h"
#include "runtime/Code/QvPlatformRegistry.h"
#include "runtime/Code/Security/QvImpersonator.h"
#include "runtime/Code/Security/QvWindowsSecurity.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"

namespace {

using platform::system::OsVersionInfo;

// Suite-mask bits that hasSuite tests against the record's suiteMask.
constexpr uint16 kSuiteEnterprise = 0x0002;
constexpr uint16 kSuiteDatacenter = 0x0080;
constexpr uint16 kSuitePersonal = 0x0200;
constexpr uint16 kSuiteBlade = 0x0400;
constexpr uint16 kSuiteStorageServer = 0x2000;
constexpr uint16 kSuiteComputeServer = 0x4000;
constexpr uint16 kSuiteHomeServer = 0x8000;

// Filled once by fillVersionCache; extended tells whether the full record was read, which picks
// appendExtendedEdition over appendBasicEdition.
struct VersionCache
{
    std::mutex lock;
    std::atomic<bool> filled{false};
    OsVersionInfo record;
    bool extended = false;
};

VersionCache& versionCache()
{
    // Allocated once and never deleted, so the cache stays valid even for calls made while statics
    // are being destroyed.
    static VersionCache* cache = new VersionCache;
    return *cache;
}

// The record once loadVersionInfo succeeded.
const OsVersionInfo& record()
{
    return versionCache().record;
}

bool isNT()
{
    // Loads the record first, so helpers called after a true isNT may read record().
    return QvPlatform::loadVersionInfo() && record().platformId == platform::system::kPlatformNT;
}

bool hasSuite(uint16 suite)
{
    return (record().suiteMask & suite) != 0;
}

void appendServerWord(QvString& text)
{
    const OsVersionInfo& version = record();
    // Server words apply to 5.2 and every later major version; workstations get none.
    const bool serverVersion =
        version.majorVersion > 5 || (version.majorVersion == 5 && version.minorVersion == 2);
    if (!serverVersion || version.productType == platform::system::kProductWorkstation) return;
    if (hasSuite(kSuiteStorageServer)) {
        text += u" Storage Server";
    } else if (hasSuite(kSuiteHomeServer)) {
        text += u" Home Server";
    } else {
        text += u" Server";
    }
}

void appendVersionWord(QvString& text)
{
    const OsVersionInfo& version = record();
    const bool workstation = version.productType == platform::system::kProductWorkstation;
    const uint32 major = version.majorVersion;
    const uint32 minor = version.minorVersion;
    if (major < 5) {
        text += u" NT";
    } else if (major == 5 && minor == 0) {
        text += u" 2000";
    } else if (major == 5 && minor == 1) {
        text += u" XP";
    } else if (major == 5 && minor == 2) {
        // A 5.2 workstation is named XP and a 5.2 server 2003; the same split holds for each later
        // pair below.
        text += workstation ? u" XP" : u" 2003";
    } else if (major == 6 && minor == 0) {
        text += workstation ? u" Vista" : u" 2008";
    } else if (major == 6 && minor == 1) {
        text += workstation ? u" 7" : u" 2008 R2";
    } else if (major == 6 && minor == 2) {
        text += workstation ? u" 8" : u" 2012";
    } else if (major == 6 && minor == 3) {
        text += workstation ? u" 8.1" : u" 2012 R2";
    } else if (major == 10 && minor == 0) {
        text += workstation ? u" 10" : u" 2015";
    } else {
        // Versions missing from the table show their numbers, so 11.0 gives " 11.0".
        QvString word;
        word.format(u" %u.%u", major, minor);
        text += word;
    }
}

void appendProcessorEdition(QvString& text, bool editionOtherwise)
{
    // x64 is tested before Itanium; with neither, only callers passing true add a bare " Edition".
    if (QvPlatform::isX64()) {
        text += u" x64 Edition";
    } else if (QvPlatform::isItanium()) {
        text += u" Itanium Edition";
    } else if (editionOtherwise) {
        text += u" Edition";
    }
}

void appendExtendedEdition(QvString& text)
{
    const OsVersionInfo& version = record();
    const uint32 major = version.majorVersion;
    const uint32 minor = version.minorVersion;
    if (version.productType == platform::system::kProductWorkstation) {
        if (major == 4) {
            text += u" Workstation 4.0";
        } else if (hasSuite(kSuitePersonal)) {
            text += u" Home Edition";
        } else {
            text += u" Professional";
        }
        appendProcessorEdition(text, false);
        return;
    }
    // Product types other than workstation, server and domain controller add no edition words.
    if (version.productType != platform::system::kProductServer &&
        version.productType != platform::system::kProductDomainController) {
        return;
    }
    if (major == 4 && minor == 0) {
        text += hasSuite(kSuiteEnterprise) ? u" Server 4.0, Enterprise Edition" : u" Server 4.0";
    } else if (major == 5 && minor == 0) {
        if (hasSuite(kSuiteDatacenter)) {
            text += u" Datacenter Server";
        } else if (hasSuite(kSuiteEnterprise)) {
            text += u" Advanced Server";
        } else {
            text += u" Server";
        }
    } else if ((major == 5 && minor == 2) || major > 5) {
        // Storage and Home servers get no edition word and no bare " Edition". For example, a 6.1
        // server on x64 with the enterprise bit, Service Pack 1 and build 7601 yields "Microsoft
        // Windows Server 2008 R2, Enterprise x64 Edition Service Pack 1 (Build 7601)".
        const bool standardServer = !hasSuite(kSuiteStorageServer) && !hasSuite(kSuiteHomeServer);
        if (hasSuite(kSuiteDatacenter)) {
            text += u", Datacenter";
        } else if (hasSuite(kSuiteEnterprise)) {
            text += u", Enterprise";
        } else if (hasSuite(kSuiteBlade)) {
            text += u", Web";
        } else if (hasSuite(kSuiteComputeServer)) {
            text += u", Compute Cluster";
        } else if (standardServer) {
            text += u", Standard";
        }
        appendProcessorEdition(text, standardServer);
    }
}

// Early NT 4.0 gave only the basic record: the product type is in the registry.
void appendBasicEdition(QvString& text)
{
    const OsVersionInfo& version = record();
    const QvString productType = QvPlatformRegistry::readProductType();
    // Compared ignoring case; an empty or unreadable value falls through to " Professional".
    if (productType.compareNoCase(u"LANMANNT").getCode() == QvStatus::eEqualTo) {
        text += u" Server";
    } else if (productType.compareNoCase(u"SERVERNT").getCode() == QvStatus::eEqualTo) {
        text += u" Advanced Server";
    } else {
        text += u" Professional";
    }
    QvString numbers;
    numbers.format(u" %d.%d", static_cast<int32>(version.majorVersion), static_cast<int32>(version.minorVersion));
    text += numbers;
}

void appendBuild(QvString& text)
{
    const OsVersionInfo& version = record();
    // The registry is read only when the major version is 4 and the text equals "Service Pack 6"
    // in any case, since && stops at the first false test.
    QvString servicePack(version.servicePack.c_str());
    // Service Pack 6a shipped as Service Pack 6 plus the hotfix Q246009.
    if (version.majorVersion == 4 &&
        servicePack.compareNoCase(u"Service Pack 6").getCode() == QvStatus::eEqualTo &&
        QvPlatformRegistry::hasServicePack6aHotfix()) {
        servicePack = u"Service Pack 6a";
    }
    QvString build;
    // The service pack text comes first, after a separating space: "Service Pack 2" with build
    // 2600 gives " Service Pack 2 (Build 2600)".
    build.format(u"%s (Build %d)", servicePack.getText(), static_cast<int32>(version.buildNumber));
    text += u" ";
    text += build;
}

QvChar servicePackCharacter(std::size_t index)
{
    // An index past the end gives a zero character, so a short or empty service pack text fails
    // every test that reads it.
    return index < record().servicePack.size() ? record().servicePack[index] : u'\0';
}

void appendWindows9xWords(QvString& text)
{
    const OsVersionInfo& version = record();
    if (version.majorVersion != 4) return;
    if (version.minorVersion == 0) {
        text += u" 95";
        if (servicePackCharacter(1) == u'C' || servicePackCharacter(1) == u'B') text += u" OSR2";
    } else if (version.minorVersion == 10) {
        text += u" 98";
        if (servicePackCharacter(1) > 0x40) text += u" SE";
    } else if (version.minorVersion == 90) {
        text += u" Millennium Edition";
    }
}

// Loads the record under the lock unless another thread did; false when the
// version cannot be read.
bool fillVersionCache(VersionCache& cache)
{
    std::lock_guard guard(cache.lock);
    // Rechecked under the lock, so a thread that waited while another filled the cache returns
    // without reading again.
    if (cache.filled.load(std::memory_order_relaxed)) return true;

    OsVersionInfo version;
    bool extended = platform::system::getVersionEx(version, true);
    if (!extended) {
        // Cleared before the basic read so nothing from the failed extended read remains.
        version = OsVersionInfo();
        // A failure leaves filled false, so the next loadVersionInfo tries again.
        if (!platform::system::getVersionEx(version, false)) return false;
    }
    // Only the low 16 bits of the build number are kept for this platform id.
    if (version.platformId == platform::system::kPlatformWindows) version.buildNumber &= 0xFFFF;
    cache.record = version;
    cache.extended = extended;
    // The release store publishes record and extended; the acquire load in loadVersionInfo makes
    // them visible to any thread that sees the flag.
    cache.filled.store(true, std::memory_order_release);
    return true;
}

// isXP for an NT version record.
bool isXpVersion(const OsVersionInfo& version, bool orLater)
{
    // With orLater, every 5.x except 5.0 and every higher major counts, so 5.1, 5.2 and 6.0 are
    // all true.
    if (orLater) return version.majorVersion > 5 || (version.majorVersion == 5 && version.minorVersion != 0);
    if (version.majorVersion != 5) return false;
    if (version.minorVersion == 1) return true;
    // Windows XP x64 is a 5.2 workstation.
    return version.minorVersion == 2 && version.productType == platform::system::kProductWorkstation &&
           QvPlatform::isX64();
}

} // namespace

namespace QvPlatform {

bool loadVersionInfo()
{
    // The clocks ask on every reading: the filled cache answers without the
    // frame of the first load.
    VersionCache& cache = versionCache();
    // Once filled, the acquire load answers without taking the lock; otherwise fillVersionCache
    // does the work.
    return cache.filled.load(std::memory_order_acquire) || fillVersionCache(cache);
}

void resetVersionInfoForTesting()
{
    VersionCache& cache = versionCache();
    std::lock_guard guard(cache.lock);
    // Only the flag is cleared; the old record stays until the next fill overwrites it.
    cache.filled.store(false, std::memory_order_release);
}

QvString getOsVersionString()
{
    QvString text(u"Microsoft Windows");
    if (!loadVersionInfo()) return text;
    const OsVersionInfo& version = record();
    // A non-empty host description replaces the whole assembled text, prefix included.
    if (!version.hostDescription.empty()) return QvNativeText::fromUTF8(version.hostDescription);

    switch (version.platformId) {
    case platform::system::kPlatformNT:
        appendServerWord(text);
        appendVersionWord(text);
        if (versionCache().extended) {
            appendExtendedEdition(text);
        } else {
            appendBasicEdition(text);
        }
        appendBuild(text);
        break;
    case platform::system::kPlatformWindows: appendWindows9xWords(text); break;
    case platform::system::kPlatformWin32s: text += u" Win32s"; break;
    default: break;
    }
    return text;
}

QvString getLanguageString()
{
    std::string name;
    const uint32 error = platform::system::englishLanguageName(name);
    if (error != 0) {
        QvDebug::logMessage(2, nullptr, nullptr, u"QvPlatform::getLanguageString() Unable to get language (%d)",
                            static_cast<int32>(error));
        return QvString();
    }
    return QvNativeText::fromUTF8(name);
}

QvResult getUserName(QvString& name, bool displayName)
{
    // A service (LocalSystem) answers for the user logged on in its session; any
    // other process cannot impersonate and answers for its own user.
    QvImpersonator impersonator(QvWindowsSecurity::kSourceThisSession);
    impersonator.start();

    std::string account;
    const uint32 error = platform::system::getUserNameEx(
        displayName ? platform::system::kNameDisplay : platform::system::kNameSamCompatible, account);
    if (error != 0) {
        name.clear();
        // A display-name query that finds no mapping counts as success, with the name already
        // cleared.
        if (displayName && error == platform::system::kErrorNoneMapped) return QvResult(QvError::eNoError);
        QvResult result = QvResult::fromWin32Error(u"GetUserNameEx", static_cast<int32>(error));
        // The code becomes eNotFound while the Win32 text stays in the result.
        result.setCode(QvError::eNotFound);
        return result;
    }
    name = QvNativeText::fromUTF8(account);
    // Only the account: "DOMAIN\user" gives "user".
    const int32 backslash = name.find(u"\\");
    // find gives a negative index when there is no backslash, leaving the name whole.
    if (backslash >= 0) name = name.substr(backslash + 1);
    return QvResult(QvError::eNoError);
}

bool isWindows2000(bool orLater)
{
    if (!isNT()) return false;
    const OsVersionInfo& version = record();
    if (orLater) return version.majorVersion >= 5;
    return version.majorVersion == 5 && version.minorVersion == 0;
}

bool isXP(bool orLater)
{
    return isNT() && isXpVersion(record(), orLater);
}

bool isServer2003(bool orLater)
{
    if (!isNT()) return false;
    const OsVersionInfo& version = record();
    // 5.2 is both XP x64 and Server 2003, so XP is ruled out first; orLater then accepts 5.2 and
    // any higher major such as 6.0.
    if (isXpVersion(version, false)) return false;
    if (orLater) return version.majorVersion > 5 || (version.majorVersion == 5 && version.minorVersion >= 2);
    return version.majorVersion == 5 && version.minorVersion == 2;
}

bool isServer2003OnX64()
{
    if (!loadVersionInfo()) return false;
    // A 5.2 workstation is XP x64, not Server 2003; isX64 last, as it asks the system.
    const OsVersionInfo& version = record();
    // isX64 comes last, so the architecture is asked for only for a 5.2 NT record that is not a
    // workstation.
    return version.platformId == platform::system::kPlatformNT && version.majorVersion == 5 &&
           version.minorVersion == 2 && version.productType != platform::system::kProductWorkstation && isX64();
}

bool isVista(bool orLater)
{
    if (!isNT()) return false;
    const OsVersionInfo& version = record();
    if (orLater) return version.majorVersion >= 6;
    return version.majorVersion == 6 && version.minorVersion == 0;
}

uint16 getNativeProcessorArchitecture()
{
    return platform::system::nativeProcessorArchitecture();
}

bool isX64()
{
    return getNativeProcessorArchitecture() == platform::system::kProcessorAmd64;
}

bool isItanium()
{
    return getNativeProcessorArchitecture() == platform::system::kProcessorItanium;
}

bool is64BitMachine()
{
    const uint16 architecture = getNativeProcessorArchitecture();
    return architecture == platform::system::kProcessorAmd64 ||
           architecture == platform::system::kProcessorItanium ||
           architecture == platform::system::kProcessorArm64;
}

bool isWow64Process()
{
    // Before XP no lookup is made; a null table, an unusable table or a missing function each give
    // false.
    if (!isXP(true)) return false;
    CKernel32_Dll_XPOrLater* kernel32 = CKernel32_Dll_XPOrLater::get();
    if (kernel32 == nullptr || !kernel32->isUsable() || kernel32->pIsWow64Process == nullptr) return false;
    bool wow64 = false;
    // A nonzero return is an error: it is logged at level 3 and reported as not WOW64.
    if (kernel32->pIsWow64Process(wow64) != 0) {
        QvDebug::logMessage(3, nullptr, nullptr, u"IsWow64Process() failed.");
        return false;
    }
    return wow64;
}

} // namespace QvPlatform
