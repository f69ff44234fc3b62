#pragma once
// The "IE script" sniffer: the browser's auto-configuration script URL
// ("AutoConfigURL" of the current user's Internet settings), score 100, source
// bit IE Script.

#include "sockets/JInet/Sniff/JScriptProxySniffer.h"

namespace sockets::jinet {

class JScriptSnifferIE final : public JScriptProxySniffer
{
protected:
    void handleSniff() override;
};

} // namespace sockets::jinet
