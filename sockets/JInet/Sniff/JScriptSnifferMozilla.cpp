/*
 * One sniffer type for two browsers whose preferences share one layout: the two factories differ
 * only in log name, source bit and settings reader. handleSniff() loads the preferences on each
 * call, scores the auto-configuration URL by whether the proxy type preference selects the script,
 * and hands it to the collector.
 */
#include "sockets/JInet/Sniff/JScriptSnifferMozilla.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Interface/JDetectorsHistory.h"
#include "sockets/JInet/Sniff/JMozillaPrefs.h"
#include "sockets/JInet/Sniff/JSettingsFirefox.h"
#include "sockets/JInet/Sniff/JSettingsNetscape.h"

namespace sockets::jinet {

namespace {

constexpr const QvChar* kFunction = u"sockets::jinet::JScriptSnifferMozilla::handleSniff()";
constexpr int32 kScriptProxyType = 2;

} // namespace

// The settings reader is owned; the name pointer is only stored, so it must outlive the sniffer,
// as the literals of the factories do.
JScriptSnifferMozilla::JScriptSnifferMozilla(const QvChar* snifferName, uint32 sourceBits,
                                             std::unique_ptr<JSettingsMozillaBase> settings)
    : _snifferName(snifferName), _sourceBits(sourceBits), _settings(std::move(settings))
{
}

std::shared_ptr<JScriptSnifferMozilla> JScriptSnifferMozilla::createFirefox()
{
    return std::make_shared<JScriptSnifferMozilla>(u"JScriptSnifferFirefox", JDetectorsHistory::kFirefoxScript,
                                                   std::make_unique<JSettingsFirefox>());
}

std::shared_ptr<JScriptSnifferMozilla> JScriptSnifferMozilla::createNetscape()
{
    return std::make_shared<JScriptSnifferMozilla>(u"JScriptSnifferNetscape", JDetectorsHistory::kNetscapeScript,
                                                   std::make_unique<JSettingsNetscape>());
}

void JScriptSnifferMozilla::handleSniff()
{
    QvDebug::logMessage(0, kFunction, nullptr, u"%s: enter", _snifferName);
    // Preferences that cannot be loaded report nothing.
    if (!_settings->load()) {
        QvDebug::logMessage(0, kFunction, nullptr, u"%s: %s settings are not available", _snifferName,
                            _settings->getName());
        return;
    }
    // Scored before the URL is checked: type 2 gives 100, any other type 80, so a URL that is set
    // but not selected is still reported, lower.
    const FidelityScore score(JMozillaPrefs::getProxyType(*_settings) == kScriptProxyType ? 100u : 80u);
    const QvString url = JMozillaPrefs::getAutoConfigUrl(*_settings);
    // An empty URL reports nothing, whatever its score.
    if (url.getLength() == 0) {
        QvDebug::logMessage(0, kFunction, nullptr, u"%s: no auto-config url", _snifferName);
        return;
    }
    QvDebug::logMessage(0, kFunction, nullptr, u"%s: url=%s", _snifferName, url.getText());
    addScriptUrl(url, score, static_cast<int32>(_sourceBits));
}

} // namespace sockets::jinet
