/*
 * Turns the proxy server text into proxy reports. A text without "=" is one proxy for all
 * protocols; otherwise the http, https and socks entries are looked up one by one and each valid
 * one is reported.
 */
#include "sockets/JInet/Sniff/JIeProxyText.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JHttp/JHttpUrl.h"
#include "sockets/JInet/Interface/JDetectorsHistory.h"
#include "sockets/JInet/Sniff/JBrowserProxyReport.h"

namespace sockets::jinet {

namespace {

constexpr const QvChar* kFunction = u"sockets::jinet::JDirectSnifferIE::handleSniff()";

struct ProtocolEntry
{
    const QvChar* prefix;
    JProxyType type;
};

constexpr ProtocolEntry kProtocolEntries[] = {
    {u"http=", eProxyHttp},
    {u"https=", eProxyHttp},
    {u"socks=", eProxySocks},
};

// The value of the first entry with the prefix; empty when there is none.
QvString entryValue(const QvString& text, const QvChar* prefix)
{
    // Example: in "http=p:80;https=q:443", "http=" is found at 0 and rest is "p:80;https=q:443",
    // so the value ends before ";" as "p:80". "http=" does not match inside "https=", because "s"
    // comes before "=".
    const int32 found = text.find(prefix);
    if (found < 0) return QvString();
    QvString rest = text.substr(found + static_cast<int32>(QvString(prefix).getLength()));
    const int32 start = rest.findFirstNotOf(u" \t");
    // A prefix followed only by blanks, or one that ends the text, gives an empty value, which the
    // caller skips.
    if (start < 0) return QvString();
    const int32 end = rest.findFirstOf(u";, \t", start);
    return rest.substr(start, end < 0 ? -1 : end - start);
}

} // namespace

void parseIeProxyText(const QvString& text, const FidelityScore& score, IDirectSnifferListener& resolver)
{
    // A lowered copy is searched, so prefixes match in any case and hosts are reported
    // lower-cased.
    QvString lowered = text;
    lowered.toLower();

    if (lowered.find(u"=") < 0) {
        const jhttp::JProxyUrlParser parsed(lowered);
        if (!parsed.isValid()) return;
        const JProxyEndpoint endpoint(eProxyHttp, parsed.getHost(), parsed.getPort());
        QvDebug::logMessage(0, kFunction, nullptr, u"JDirectSnifferIE: PROXY(all): %s", endpoint.toString().getText());
        reportBrowserProxy(&resolver, endpoint, score, JDetectorsHistory::kIE);
        return;
    }

    for (const ProtocolEntry& entry : kProtocolEntries) {
        const QvString value = entryValue(lowered, entry.prefix);
        // An empty or unparsable value skips only its own entry; the other prefixes are still
        // tried.
        if (value.getLength() == 0) continue;
        const jhttp::JProxyUrlParser parsed(value);
        if (!parsed.isValid()) continue;
        const JProxyEndpoint endpoint(entry.type, parsed.getHost(), parsed.getPort());
        QvDebug::logMessage(0, kFunction, nullptr, u"JDirectSnifferIE: PROXY %s %s", entry.prefix,
                            endpoint.toString().getText());
        reportBrowserProxy(&resolver, endpoint, score, JDetectorsHistory::kIE);
    }
}

} // namespace sockets::jinet
