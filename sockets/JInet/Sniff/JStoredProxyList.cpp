/*
 * Parses a stored proxy list and reports each usable item to the listener. parseStoredProxyList
 * splits the text at ";" and hands each item to parseItem. parseItem finds where the host ends,
 * cuts out host, port and bits, and checks the port range. It then calls resolve with a fixed
 * score of 80 and a Registry history that carries the bits.
 */
#include "sockets/JInet/Sniff/JStoredProxyList.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Sniff/IDirectSnifferListener.h"

namespace sockets::jinet {

namespace {

constexpr uint32 kStoredScore = 80;
constexpr int64 kLowestPort = 1;
constexpr int64 kHighestPort = 65535;

// The decimal number of the text; 0 when it holds none.
int64 decimalOf(const QvString& text)
{
    int64 value = 0;
    return text.toInt64(value).succeeded() ? value : 0;
}

// Where the host ends: the first ":", or for a bracketed host the first ":" after its "]".
int32 findHostEnd(const QvString& item)
{
    if (item.startsWith(u"[") == QvStatus::eYes) {
        const int32 close = item.find(u"]");
        // With "[" but no "]" the search falls back to the first ":"; with "]" but no ":" after
        // it, the item is skipped.
        if (close >= 0) return item.find(u":", close);
    }
    return item.find(u":");
}

void parseItem(QvString item, JProxyType type, IDirectSnifferListener& resolver)
{
    // Leading space is removed first so that a bracketed host still starts with "[" when
    // findHostEnd looks at it.
    item.trimLeft();
    const int32 colon = findHostEnd(item);
    if (colon < 0) return;
    const int32 comma = item.find(u",", colon);

    QvString host = item.left(colon);
    QvString portText = comma < 0 ? item.substr(colon + 1) : item.substr(colon + 1, comma - colon - 1);
    QvString bitsText = comma < 0 ? QvString() : item.substr(comma + 1);
    host.trim();
    portText.trim();
    bitsText.trim();
    // Example: "[x:y]:1080,5" ends its host at index 5, giving host x:y, port 1080 and bits 5.
    if (host.startsWith(u"[") == QvStatus::eYes && host.endsWith(u"]") == QvStatus::eYes)
        host = host.substr(1, static_cast<int32>(host.getLength()) - 2);

    const int64 port = decimalOf(portText);
    if (port < kLowestPort || port > kHighestPort) return;
    const auto bits = static_cast<uint32>(decimalOf(bitsText));
    resolver.resolve(JProxyEndpoint(type, host, static_cast<uint16>(port)), FidelityScore(kStoredScore),
                     JDetectorsHistory(JDetectorsHistory::kRegistry, bits));
}

} // namespace

void parseStoredProxyList(const QvString& text, JProxyType type, IDirectSnifferListener& resolver)
{
    QvString item;
    int32 position = 0;
    while (text.getNextToken(item, position, u";").succeeded())
        parseItem(item, type, resolver);
}

} // namespace sockets::jinet
