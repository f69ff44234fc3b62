/*
 * Reads the browser's proxy settings of the default connection through WinInet's per-connection
 * options, while impersonating the session's user. It passes the proxy server text to
 * parseIeProxyText with a score of 100, or 80 when the flags lack the proxy bit. Nothing is
 * reported when the query fails, when no proxy text comes back, or while no resolver is set.
 */
#include "sockets/JInet/Sniff/JDirectSnifferIE.h"

#include <memory>

#include "platform/memory/GlobalMemory.h"
#include "platform/net/InternetOptions.h"
#include "runtime/Code/QvNativeText.h"
#include "runtime/Code/Security/QvImpersonator.h"
#include "runtime/Code/Security/QvWindowsSecurity.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Sniff/JIeProxyText.h"
#include "sockets/JInet/Sniff/JWinInetApi.h"

namespace sockets::jinet {

namespace {

constexpr const QvChar* kFunction = u"sockets::jinet::JDirectSnifferIE::handleSniff()";
constexpr uint32 kProxyInUseScore = 100;
constexpr int32 kProxyNotInUseDelta = -20;

// The proxy text handed back by the query, freed with GlobalFree.
struct GlobalText
{
    ~GlobalText() { platform::memory::globalFree(text); }
    char* text = nullptr;
};

} // namespace

void JDirectSnifferIE::handleSniff()
{
    QvDebug::logMessage(0, kFunction, nullptr, u"JDirectSnifferIE: enter");

    JWinInetApi winInet;
    winInet.load();
    // Without the logged-on user's token the process's own settings are read.
    QvImpersonator impersonator(QvWindowsSecurity::kSourceThisSession);
    impersonator.start();

    platform::net::PerConnectionOption options[2];
    options[0].option = platform::net::kPerConnFlags;
    options[1].option = platform::net::kPerConnProxyServer;
    platform::net::PerConnectionOptionList list;
    list.optionCount = 2;
    list.options = options;
    // The size passed is that of the list structure only; the two options it points to are filled
    // in place.
    uint32 listSize = sizeof(list);
    const uint32 error =
        winInet.internetQueryOption(nullptr, platform::net::kInternetOptionPerConnectionOption, &list, &listSize);
    if (error != 0) {
        QvDebug::logMessage(0, kFunction, nullptr, u"JDirectSnifferIE: failed to get IE proxy settings, code=%u", error);
        return;
    }
    // Owns the returned text from here on, so it is freed on every later return, the no-text one
    // included.
    GlobalText proxyServer{options[1].text};

    FidelityScore score(kProxyInUseScore);
    // Example: flags without the proxy bit give 100 - 20 = 80.
    if ((options[0].number & platform::net::kProxyTypeProxy) == 0) score.adjust(kProxyNotInUseDelta);

    if (proxyServer.text == nullptr) {
        QvDebug::logMessage(0, kFunction, nullptr, u"JDirectSnifferIE: IE has no proxy settings");
        return;
    }
    const QvString text = QvNativeText::fromUTF8(proxyServer.text);
    if (IDirectSnifferListener* resolver = getResolver()) parseIeProxyText(text, score, *resolver);
}

} // namespace sockets::jinet
