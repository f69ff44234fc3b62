#pragma once
// The "IE" sniffer: the browser's proxy settings of the default connection,
// through "wininet.dll"'s per-connection options. Scores 100 while the proxy is
// in use, else 80 (SOCKS 5 less); source bit IE. The text's format is
// JIeProxyText's.

#include "sockets/JInet/Sniff/JDirectProxySniffer.h"

namespace sockets::jinet {

class JDirectSnifferIE final : public JDirectProxySniffer
{
protected:
    void handleSniff() override;
};

} // namespace sockets::jinet
