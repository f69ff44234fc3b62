#pragma once
// The "Firefox" and "Netscape" sniffers: the manual proxies of a Mozilla
// browser's preferences ("network.proxy.http", "ssl" and "socks" with their
// "_port" values). Score 100 while "network.proxy.type" is 1 (manual proxies in
// use), else 80; SOCKS 5 less. A protocol without a host or with a port outside
// 1 to 65535 gives nothing.

#include <memory>

#include "sockets/JInet/Sniff/JDirectProxySniffer.h"
#include "sockets/JInet/Sniff/JSettingsMozillaBase.h"

namespace sockets::jinet {

class JDirectSnifferMozilla final : public JDirectProxySniffer
{
public:
    // The name heads the log lines ("JDirectSnifferFirefox"); bits are the
    // browser's source bit.
    JDirectSnifferMozilla(const QvChar* snifferName, uint32 sourceBits, std::unique_ptr<JSettingsMozillaBase> settings);

    static std::shared_ptr<JDirectSnifferMozilla> createFirefox();
    static std::shared_ptr<JDirectSnifferMozilla> createNetscape();

protected:
    void handleSniff() override;

private:
    void _sniffSettings();

    const QvChar* _snifferName;
    uint32 _sourceBits;
    std::unique_ptr<JSettingsMozillaBase> _settings;
};

} // namespace sockets::jinet
