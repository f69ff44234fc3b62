// libFuzzer target for the browsers' stored settings: a "prefs.js" text searched
// for the proxy keys, and a Mozilla "registry.dat". Any bytes are handled
// without fault; a value found lies inside the text and holds no quote.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/Code/QvNativeText.h"
#include "sockets/JInet/Sniff/JMozillaProfiles.h"
#include "sockets/JInet/Sniff/JSettingsMozillaBase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    sockets::jinet::JMozillaProfiles::parseMozillaRegistry(bytes);

    const QvString prefs = QvNativeText::fromUTF8(bytes);
    for (const QvChar* key : {u"network.proxy.type", u"network.proxy.http", u"network.proxy.http_port",
                              u"network.proxy.socks", u"network.proxy.autoconfig_url"}) {
        QvString value;
        if (!sockets::jinet::JSettingsMozillaBase::findPrefsValue(prefs, key, value)) continue;
        if (value.getLength() >= prefs.getLength() || value.find(u"\"") >= 0) std::abort();
    }
    return 0;
}
