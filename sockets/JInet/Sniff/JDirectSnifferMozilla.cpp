/*
 * Builds the Firefox and Netscape sniffers from one class that differs only in its log name,
 * source bit and settings reader. A sniff loads the settings, then reports the manual HTTP, SSL
 * and SOCKS proxies found in them through reportBrowserProxy. When loading fails, only a log line
 * is written.
 */
#include "sockets/JInet/Sniff/JDirectSnifferMozilla.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Interface/JDetectorsHistory.h"
#include "sockets/JInet/Sniff/JBrowserProxyReport.h"
#include "sockets/JInet/Sniff/JMozillaPrefs.h"
#include "sockets/JInet/Sniff/JSettingsFirefox.h"
#include "sockets/JInet/Sniff/JSettingsNetscape.h"

namespace sockets::jinet {

namespace {

constexpr const QvChar* kFunction = u"sockets::jinet::JDirectSnifferMozilla::handleSniff()";
constexpr int32 kManualProxyType = 1;

struct ProtocolPrefs
{
    const QvChar* protocol;
    JProxyType type;
};

// Checked in this order, each on its own; SSL proxies are reported with the HTTP type.
constexpr ProtocolPrefs kProtocols[] = {
    {u"http", eProxyHttp},
    {u"ssl", eProxyHttp},
    {u"socks", eProxySocks},
};

} // namespace

JDirectSnifferMozilla::JDirectSnifferMozilla(const QvChar* snifferName, uint32 sourceBits,
                                             std::unique_ptr<JSettingsMozillaBase> settings)
    : _snifferName(snifferName), _sourceBits(sourceBits), _settings(std::move(settings))
{
}

std::shared_ptr<JDirectSnifferMozilla> JDirectSnifferMozilla::createFirefox()
{
    return std::make_shared<JDirectSnifferMozilla>(u"JDirectSnifferFirefox", JDetectorsHistory::kFirefox,
                                                   std::make_unique<JSettingsFirefox>());
}

std::shared_ptr<JDirectSnifferMozilla> JDirectSnifferMozilla::createNetscape()
{
    return std::make_shared<JDirectSnifferMozilla>(u"JDirectSnifferNetscape", JDetectorsHistory::kNetscape,
                                                   std::make_unique<JSettingsNetscape>());
}

void JDirectSnifferMozilla::handleSniff()
{
    QvDebug::logMessage(0, kFunction, nullptr, u"%s: enter", _snifferName);
    // The settings are loaded again on every sniff; a failed load leaves nothing reported for that
    // sniff.
    if (_settings->load())
        _sniffSettings();
    else
        QvDebug::logMessage(0, kFunction, nullptr, u"%s: %s settings are not available", _snifferName,
                            _settings->getName());
}

void JDirectSnifferMozilla::_sniffSettings()
{
    QvDebug::logMessage(0, kFunction, nullptr, u"%s: searching settings for proxy...", _snifferName);
    const int32 proxyType = JMozillaPrefs::getProxyType(*_settings);
    // One score serves all three protocols: 100 when the proxy type read is 1, and 80 for any
    // other value.
    const FidelityScore score(proxyType == kManualProxyType ? 100u : 80u);

    for (const ProtocolPrefs& prefs : kProtocols) {
        JProxyEndpoint endpoint;
        // A protocol whose proxy cannot be read is skipped without a log line; the other protocols
        // still run.
        if (!JMozillaPrefs::getProxy(*_settings, prefs.protocol, prefs.type, endpoint)) continue;
        QvDebug::logMessage(0, kFunction, nullptr, u"%s: PROXY(%s): %s", _snifferName, prefs.protocol,
                            endpoint.toString().getText());
        // The resolver is passed as it is, null while none is set.
        reportBrowserProxy(getResolver(), endpoint, score, _sourceBits);
    }
}

} // namespace sockets::jinet
