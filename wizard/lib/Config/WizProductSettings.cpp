/*
 * Gives the product settings in force: built-in defaults overlaid value by value from the
 * machine's registry, unless a test put a whole set in place. The test set lives in a
 * function-local optional behind a function-local mutex; the lock is held only to look at it, so
 * the registry is read outside the lock and anew on each call without a test set.
 */
#include "wizard/lib/Config/WizProductSettings.h"

#include <mutex>
#include <utility>

#include "runtime/Registry/QvClearEntry.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JHttp/JHttpUrl.h"
#include "sockets/JInet/Interface/JInetInterfaceSettings.h"
#include "sockets/ServerDomainSuffix.h"

namespace {

QvString serverName(const QvChar* label)
{
    return QvString(label) + sockets::kServerDomainSuffixWide;
}

std::mutex& settingsLock()
{
    static std::mutex lock;
    return lock;
}

// Guarded by settingsLock().
std::optional<WizProductSettings>& replacedSettings()
{
    static std::optional<WizProductSettings> settings;
    return settings;
}

// The machine's administrator may point the wizard at other servers: text
// values under the wizard's key in the machine's registry (writable by root
// only) replace the defaults one by one; an empty or unreadable value keeps
// the default.
void applyMachineSettings(WizProductSettings& settings)
{
    QvClearEntry entry(sockets::jinet::JInetInterfaceSettings::kWizardRegistryKey, QvClearEntry::kLocalMachine);
    const std::pair<const QvChar*, QvString*> values[] = {
        {u"GatewayIpv4Address", &settings.gatewayIpv4Address},
        {u"GatewayHostDns", &settings.gatewayHostDns},
        {u"UdpServerIpv4Address", &settings.udpServerIpv4Address},
        {u"UdpServerHostDns", &settings.udpServerHostDns},
        {u"PublicWebHostName", &settings.publicWebHostName},
    };
    for (const auto& [name, setting] : values) {
        // Any answer but eYes, a failed lookup included, keeps the default without reading.
        if (entry.valueExists(name).getCode() != QvStatus::eYes) continue;
        QvString value;
        if (entry.getString(name, value, u"").succeeded() && value.getLength() > 0) *setting = value;
    }
}

} // namespace

WizProductSettings defaultProductSettings()
{
    WizProductSettings settings;
    settings.gatewayIpv4Address = u"192.0.2.10";
    settings.gatewayHostDns = serverName(u"gateway");
    settings.udpServerIpv4Address = u"192.0.2.20";
    settings.udpServerHostDns = serverName(u"udp");
    settings.productPageUrl = sockets::jinet::JInetInterfaceSettings::kProductUrl;
    settings.publicWebHostName = sockets::jhttp::JHttpUrlParser(settings.productPageUrl).getHost();
    // Product and support page follow the built-in product URL; neither is among the values the
    // registry can replace.
    settings.supportPageUrl = settings.productPageUrl + u"/support";
    return settings;
}

WizProductSettings getProductSettings()
{
    {
        const std::lock_guard<std::mutex> guard(settingsLock());
        // A test set is answered as it stands; machine values never apply over it.
        if (replacedSettings()) return *replacedSettings();
    }
    WizProductSettings settings = defaultProductSettings();
    applyMachineSettings(settings);
    return settings;
}

std::optional<WizProductSettings> setProductSettingsForTesting(std::optional<WizProductSettings> settings)
{
    const std::lock_guard<std::mutex> guard(settingsLock());
    // std::exchange stores the new set and hands back the old one under one lock, so a test can
    // restore exactly what it replaced.
    return std::exchange(replacedSettings(), std::move(settings));
}
