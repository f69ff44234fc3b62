/*
 * Reads the auto-configuration script URL from the current user's Internet settings in the
 * registry and hands it to the script collector. It reads through an impersonating entry when it
 * can impersonate this session's user, else the current-user key as is.
 */
#include "sockets/JInet/Sniff/JScriptSnifferIE.h"

#include <memory>

#include "runtime/Code/Security/QvImpersonator.h"
#include "runtime/Code/Security/QvWindowsSecurity.h"
#include "runtime/Registry/QvClearEntry.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Interface/JDetectorsHistory.h"
#include "sockets/JInet/Sniff/JImpersonatingEntry.h"

namespace sockets::jinet {

namespace {

constexpr const QvChar* kFunction = u"sockets::jinet::JScriptSnifferIE::handleSniff()";
constexpr const QvChar* kInternetSettingsKey = u"Software/Microsoft/Windows/CurrentVersion/Internet Settings";
constexpr const QvChar* kAutoConfigUrlValue = u"AutoConfigURL";
constexpr uint32 kScriptScore = 100;

} // namespace

void JScriptSnifferIE::handleSniff()
{
    QvDebug::logMessage(0, kFunction, nullptr, u"JScriptSnifferIE: enter");

    QvImpersonator impersonator(QvWindowsSecurity::kSourceThisSession);
    std::unique_ptr<QvRegEntry> settings;
    // Impersonation failed: the key is read as the current user of this process.
    if (impersonator.start().succeeded())
        settings = std::make_unique<JImpersonatingEntry>(kInternetSettingsKey);
    else
        settings = std::make_unique<QvClearEntry>(kInternetSettingsKey, QvClearEntry::kCurrentUser);

    QvString url;
    // An unreadable key or value reports nothing.
    if (settings->getString(kAutoConfigUrlValue, url, u"").failed()) {
        QvDebug::logMessage(0, kFunction, nullptr, u"JScriptSnifferIE: no IE registry entry found");
        return;
    }
    // A present but empty value reports nothing either.
    if (url.getLength() == 0) {
        QvDebug::logMessage(0, kFunction, nullptr, u"JScriptSnifferIE: no auto-config url");
        return;
    }
    QvDebug::logMessage(0, kFunction, nullptr, u"JScriptSnifferIE: url=%s", url.getText());
    // Always the fixed score and the one source bit, whatever the URL.
    addScriptUrl(url, FidelityScore(kScriptScore), static_cast<int32>(JDetectorsHistory::kIEScript));
}

} // namespace sockets::jinet
