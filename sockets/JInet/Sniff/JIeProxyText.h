#pragma once
// The browser's proxy server text ("ProxyServer" of the Internet settings), as
// the IE sniffer reads it. The text is lower-cased first. Without "=" the whole
// text is one "host:port" for every protocol, reported as HTTP. With "=" only the
// first "http=", "https=" and "socks=" entries count, in that order: each value
// runs from after its prefix and any " \t" to the first of ";, \t"; http and
// https are reported as HTTP with the score, socks as SOCKS with the score less
// 5; entries of other protocols are ignored. "host:port" texts follow
// JProxyUrlParser (an IPv6 host in square brackets, ports 1 to 65535); invalid
// values are skipped.
//
// Each proxy reported adds the IE source bit to JInetStats (SOCKS proxies are
// counted) and is logged at level 0.

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Values/FidelityScore.h"

namespace sockets::jinet {

class IDirectSnifferListener;

void parseIeProxyText(const QvString& text, const FidelityScore& score, IDirectSnifferListener& resolver);

} // namespace sockets::jinet
