/*
 * Reads the proxies stored by earlier discoveries and hands them to the direct-sniffer resolver.
 * handleSniff uses the product key's own ConnectionInfo when that sub-key exists, else the legacy
 * one, and parses each non-empty list value with parseStoredProxyList.
 */
#include "sockets/JInet/Sniff/JRegistrySniffer.h"

#include <memory>

#include "runtime/Registry/QvRegEntry.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Sniff/JStoredProxyList.h"

namespace sockets::jinet {

namespace {

constexpr const QvChar* kFunction = u"sockets::jinet::JRegistrySniffer::handleSniff()";
constexpr const QvChar* kConnectionInfoKey = u"ConnectionInfo";

// A value that reads (2000) and is not empty; else an empty text.
QvString readList(QvRegEntry& entry, const QvChar* name)
{
    QvString text;
    // A failed read gives an empty text, so an absent value and an empty one are both skipped by
    // the caller.
    if (entry.getString(name, text, u"").getCode() != QvError::eNoError) return QvString();
    return text;
}

} // namespace

void JRegistrySniffer::handleSniff()
{
    QvDebug::logMessage(0, kFunction, nullptr, u"enter");
    IDirectSnifferListener* resolver = getResolver();
    // Without a resolver nothing could receive the proxies, so nothing is read.
    if (resolver == nullptr) return;

    const JInetStorageAccess& storage = _config.getStorageAccess();
    const std::shared_ptr<QvRegEntry> product = storage.openProductKey();
    const bool hasConnectionInfo =
        product && product->subKeyExists(kConnectionInfoKey).getCode() == QvStatus::eYes;
    const std::shared_ptr<QvRegEntry> connectionInfo =
        hasConnectionInfo ? storage.openConnectionInfo() : storage.openOldConnectionInfo();
    if (!connectionInfo) return;

    const QvString proxies = readList(*connectionInfo, u"Proxy");
    if (proxies.getLength() != 0) {
        const QvString notes = readList(*connectionInfo, u"ProxyNotes");
        // ProxyNotes replaces Proxy but is read only when Proxy is non-empty; with Proxy set and
        // ProxyNotes empty, Proxy itself is parsed as HTTP.
        parseStoredProxyList(notes.getLength() != 0 ? notes : proxies, eProxyHttp, *resolver);
    }
    const QvString socks = readList(*connectionInfo, u"SOCKS");
    // SOCKS is read whether or not Proxy was present.
    if (socks.getLength() != 0) parseStoredProxyList(socks, eProxySocks, *resolver);
}

} // namespace sockets::jinet
