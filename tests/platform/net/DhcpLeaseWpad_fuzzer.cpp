// libFuzzer target for the DHCP lease reader: lease files hold what a DHCP
// server on the network sent, so any bytes must give a URL without NUL bytes
// (or none) and no fault.
// Built and run by scripts/fuzz.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/net/DhcpLeaseWpad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string url = platform::net::parseDhcpLeaseWpadUrl(text);
    if (url.find('\0') != std::string::npos) std::abort();
    return 0;
}
