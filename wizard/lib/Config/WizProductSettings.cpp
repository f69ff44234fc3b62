#include "wizard/lib/Config/WizProductSettings.h"

#include <mutex>
#include <utility>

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
    settings.supportPageUrl = settings.productPageUrl + u"/support";
    return settings;
}

WizProductSettings getProductSettings()
{
    {
        const std::lock_guard<std::mutex> guard(settingsLock());
        if (replacedSettings()) return *replacedSettings();
    }
    return defaultProductSettings();
}

std::optional<WizProductSettings> setProductSettingsForTesting(std::optional<WizProductSettings> settings)
{
    const std::lock_guard<std::mutex> guard(settingsLock());
    return std::exchange(replacedSettings(), std::move(settings));
}
