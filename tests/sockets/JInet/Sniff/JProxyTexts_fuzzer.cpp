// libFuzzer target for the proxy lists of the browser's settings and of the stored
// lists: any text is parsed without fault, and every proxy reported has a port.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "runtime/Code/QvNativeText.h"
#include "sockets/JInet/Sniff/IDirectSnifferListener.h"
#include "sockets/JInet/Sniff/JIeProxyText.h"
#include "sockets/JInet/Sniff/JStoredProxyList.h"

namespace {

class PortChecker final : public sockets::jinet::IDirectSnifferListener
{
public:
    void resolve(const sockets::jinet::JProxyEndpoint& endpoint, const sockets::jinet::FidelityScore&,
                 const sockets::jinet::JDetectorsHistory&) override
    {
        if (endpoint.port == 0) std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 14) return 0;
    const QvString text = QvNativeText::fromUTF8(std::string_view(reinterpret_cast<const char*>(data), size));
    PortChecker checker;
    sockets::jinet::parseIeProxyText(text, sockets::jinet::FidelityScore(100), checker);
    sockets::jinet::parseStoredProxyList(text, sockets::jinet::eProxyHttp, checker);
    return 0;
}
