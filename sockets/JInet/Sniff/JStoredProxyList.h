#pragma once
// The proxy lists that the proxy collector stores ("Proxy", "ProxyNotes",
// "SOCKS"), read back by the stored-list sniffer. Items are split at ";"; in each
// item the host runs to the first ":", the port from there to the first "," after
// it, the source bits from there to the end; all three are trimmed of white
// space. Port and bits are decimal (0 when unreadable); an item without ":" or
// with a port outside 1 to 65535 is skipped. A host in square brackets (an IPv6
// address as the collector writes it) runs to its "]" and loses the brackets.
//
// Each proxy is reported with score 80 and history (Registry, bits).

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Values/JProxyType.h"

namespace sockets::jinet {

class IDirectSnifferListener;

void parseStoredProxyList(const QvString& text, JProxyType type, IDirectSnifferListener& resolver);

} // namespace sockets::jinet
