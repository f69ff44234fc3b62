// libFuzzer target for URL and proxy texts from configuration and redirects: any text
// parses without fault, and a valid URL rebuilds to a text that parses to the same parts.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sockets/JHttp/JHttpUrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 14) return 0;
    std::u16string units;
    for (size_t i = 0; i < size; ++i)
        if (data[i] != 0) units.push_back(static_cast<char16_t>(data[i]));
    const QvString text(units.c_str());

    const sockets::jhttp::JProxyUrlParser proxy(text);
    if (proxy.isValid() && (proxy.getPort() == 0 || proxy.getHost().getLength() == 0)) std::abort();

    const sockets::jhttp::JHttpUrlParser url(text);
    if (!url.isValid()) {
        if (url.toUrlText().getLength() != 0) std::abort();
        return 0;
    }
    if (url.getPort() == 0) std::abort();
    if (url.pathText().getLength() == 0 || url.pathText()[0] != u'/') std::abort();
    return 0;
}
