// Which page set is shown: the command line, then the registry, then the system.
#include <gtest/gtest.h>

#include <optional>

#include "platform/system/OsVersion.h"
#include "runtime/Code/QvPlatform.h"
#include "runtime/Registry/QvClearEntry.h"
#include "sockets/JInet/Interface/JInetInterfaceSettings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TemporaryRegistryRoot.h"
#include "wizard/app/sheet/PageSetChoice.h"

namespace page_set_choice_test {
namespace {

using ui::SheetStyle;

// An injected Windows record of that version, for the life of the object.
class InjectedWindowsVersion
{
public:
    // Installs a version source that reports an NT workstation of the given major and minor
    // version and always succeeds. The stored version info is then reset so that the choice made
    // in this case reads the injected record rather than one read earlier.
    InjectedWindowsVersion(uint32_t major, uint32_t minor)
    {
        platform::system::setVersionSourceForTesting([major, minor](platform::system::OsVersionInfo& info, bool) {
            info.majorVersion = major;
            info.minorVersion = minor;
            info.platformId = platform::system::kPlatformNT;
            info.productType = platform::system::kProductWorkstation;
            return true;
        });
        QvPlatform::resetVersionInfoForTesting();
    }
    // Removes the injected source and resets again, so later cases and other tests read the real
    // system's version.
    ~InjectedWindowsVersion()
    {
        platform::system::setVersionSourceForTesting(nullptr);
        QvPlatform::resetVersionInfoForTesting();
    }
};

// One row of the table: the version and the two registry values to set up, the query text to
// parse, and then the page set and warning expected from the choice.
struct ChoiceCase {
    const char* name;
    std::optional<std::pair<uint32_t, uint32_t>> windows;  // nullopt: this Linux system
    const QvChar* userValue;                               // HKCU "PageSet", null: none
    const QvChar* machineValue;                            // HKLM "PageSet", null: none
    const QvChar* commandLine;                             // query text
    SheetStyle expected;
    bool warns;
};

TEST(PageSetChoiceTest, CommandLineThenRegistryThenTheSystemDecide)
{
    // Worked rows: in "user before machine", "AERO" under HKCU beats HKLM "Wizard97" and the 5.1
    // version, which alone would give Wizard97, so matching ignores case. In "unknown registry
    // value", "Metro" warns and the 5.1 version decides. In "unknown command line, registry next",
    // "Classic" warns and the user value then decides.
    const ChoiceCase cases[] = {
        {"linux record", std::nullopt, nullptr, nullptr, u"", SheetStyle::Aero, false},
        {"windows 5.1", std::pair{5u, 1u}, nullptr, nullptr, u"", SheetStyle::Wizard97, false},
        {"windows 6.0", std::pair{6u, 0u}, nullptr, nullptr, u"", SheetStyle::Aero, false},
        {"user value", std::nullopt, u"Wizard97", nullptr, u"", SheetStyle::Wizard97, false},
        {"machine value", std::nullopt, nullptr, u"wizard97", u"", SheetStyle::Wizard97, false},
        {"user before machine", std::pair{5u, 1u}, u"AERO", u"Wizard97", u"", SheetStyle::Aero, false},
        {"command line wins", std::nullopt, u"Wizard97", nullptr, u"PageSet=Aero", SheetStyle::Aero, false},
        {"command line any case", std::nullopt, nullptr, nullptr, u"LogLevel=full&PageSet=wIzArD97",
         SheetStyle::Wizard97, false},
        {"unknown registry value", std::pair{5u, 1u}, u"Metro", nullptr, u"", SheetStyle::Wizard97, true},
        {"unknown command line", std::nullopt, nullptr, nullptr, u"PageSet=Classic", SheetStyle::Aero, true},
        {"unknown command line, registry next", std::nullopt, u"Wizard97", nullptr, u"PageSet=Classic",
         SheetStyle::Wizard97, true},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh temporary registry root for each row keeps values written for one row from
        // reaching the next.
        qvtest::TemporaryRegistryRoot registry;
        // Linux rows leave this empty and inject nothing. Because it is declared after the
        // registry root, the injection ends before the root goes, at the end of each iteration.
        std::optional<InjectedWindowsVersion> version;
        if (c.windows) version.emplace(c.windows->first, c.windows->second);
        const auto key = sockets::jinet::JInetInterfaceSettings::kWizardRegistryKey;
        if (c.userValue) QvClearEntry(key, QvClearEntry::kCurrentUser).setString(u"PageSet", c.userValue);
        if (c.machineValue) QvClearEntry(key, QvClearEntry::kLocalMachine).setString(u"PageSet", c.machineValue);
        QvQueryString pairs;
        // Empty query text leaves the pairs empty.
        if (*c.commandLine) pairs.update(c.commandLine, false);

        // The capture starts just before the call, so only records written while choosing are
        // examined.
        qvtest::LogCapture log;
        EXPECT_EQ(page_set_choice::choosePageSet(pairs), c.expected);
        const auto records = log.snapshot();
        // A warning counts only when it is a level 2 record whose message contains "Unknown page
        // set". A record at any other level does not count.
        const bool warned = std::any_of(records.begin(), records.end(), [](const qvtest::LoggedRecord& r) {
            return r.level == 2 && r.message.find(u"Unknown page set") != std::u16string::npos;
        });
        EXPECT_EQ(warned, c.warns);
    }
}

}  // namespace
}  // namespace page_set_choice_test
