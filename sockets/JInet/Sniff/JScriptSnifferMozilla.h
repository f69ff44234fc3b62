#pragma once
// The "Firefox script" and "Netscape script" sniffers: the auto-configuration
// URL of a Mozilla browser's preferences ("network.proxy.autoconfig_url"),
// score 100 while "network.proxy.type" is 2 (the script is in use), else 80.

#include <memory>

#include "sockets/JInet/Sniff/JScriptProxySniffer.h"
#include "sockets/JInet/Sniff/JSettingsMozillaBase.h"

namespace sockets::jinet {

class JScriptSnifferMozilla final : public JScriptProxySniffer
{
public:
    // The name heads the log lines ("JScriptSnifferFirefox"); bits are the
    // browser's script source bit.
    JScriptSnifferMozilla(const QvChar* snifferName, uint32 sourceBits, std::unique_ptr<JSettingsMozillaBase> settings);

    static std::shared_ptr<JScriptSnifferMozilla> createFirefox();
    static std::shared_ptr<JScriptSnifferMozilla> createNetscape();

protected:
    void handleSniff() override;

private:
    const QvChar* _snifferName;
    uint32 _sourceBits;
    std::unique_ptr<JSettingsMozillaBase> _settings;
};

} // namespace sockets::jinet
