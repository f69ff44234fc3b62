/*
 * Picks the page set in order: a command-line value, then a registry value, then the platform
 * check. styleNamed matches the two names case-insensitively and logs any other value. An unknown
 * command-line value falls through to the registry. In the registry, the first hive holding a
 * readable value decides: an unknown name there yields nullopt without consulting the next hive.
 */
#include "wizard/app/sheet/PageSetChoice.h"

#include <optional>

#include "runtime/Code/QvPlatform.h"
#include "runtime/Registry/QvClearEntry.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Interface/JInetInterfaceSettings.h"

namespace page_set_choice {

namespace {

std::optional<ui::SheetStyle> styleNamed(const QvString& value, const QvChar* where)
{
    // compareNoCase makes "aero" and "AERO" both match.
    if (value.compareNoCase(u"Aero").getCode() == QvStatus::eEqualTo) return ui::SheetStyle::Aero;
    if (value.compareNoCase(u"Wizard97").getCode() == QvStatus::eEqualTo) return ui::SheetStyle::Wizard97;
    // The where argument only names the source in the log message.
    QvDebug::logMessage(2, nullptr, u"PageSetChoice", u"Unknown page set \"%s\" in the %s; the system decides",
                        value.getText(), where);
    return std::nullopt;
}

std::optional<ui::SheetStyle> fromRegistry()
{
    // The current user's hive is consulted before the machine's.
    for (const int32 root : {QvClearEntry::kCurrentUser, QvClearEntry::kLocalMachine}) {
        QvClearEntry entry(sockets::jinet::JInetInterfaceSettings::kWizardRegistryKey, root);
        if (entry.valueExists(kPageSetName).getCode() != QvStatus::eYes) continue;
        QvString value;
        // A value that exists but cannot be read moves on to the next hive.
        if (entry.getString(kPageSetName, value, u"").failed()) continue;
        // Returns even when the name is unknown, so the machine hive is not consulted then.
        return styleNamed(value, u"registry");
    }
    return std::nullopt;
}

}  // namespace

ui::SheetStyle choosePageSet(const QvQueryString& commandLine)
{
    QvString value;
    if (commandLine.getValue(kPageSetName, value).succeeded()) {
        if (const auto named = styleNamed(value, u"command line")) return *named;
    }
    if (const auto configured = fromRegistry()) return *configured;
    // With no usable setting, Aero is chosen where QvPlatform::isVista(true) holds, else Wizard97.
    return QvPlatform::isVista(true) ? ui::SheetStyle::Aero : ui::SheetStyle::Wizard97;
}

}  // namespace page_set_choice
