// libFuzzer target for the text scan of downloaded proxy scripts (PAC and INS):
// any bytes are scanned without fault, and every proxy found has a host and a port.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sockets/JInet/Sniff/JScriptTextScan.h"

namespace {

void check(const std::vector<sockets::jinet::JScriptProxyFind>& finds)
{
    for (const sockets::jinet::JScriptProxyFind& find : finds)
        if (find.endpoint.port == 0 || find.endpoint.host.getLength() == 0) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    sockets::jinet::isInsScriptText(sockets::jinet::lowerCaseScriptText(text));
    check(sockets::jinet::scanPacScriptText(text));
    std::string redirect;
    check(sockets::jinet::scanInsScriptText(text, redirect));
    return 0;
}
