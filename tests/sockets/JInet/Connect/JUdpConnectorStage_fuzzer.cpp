// libFuzzer target for the answer to a UDP ping: any datagram is the pong of the
// default value or is refused with eConnectError; nothing else comes back.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Connect/JUdpConnectorStage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using sockets::jinet::JUdpConnectorStage;
    using sockets::jinet::kDefaultUdpPingValue;
    if (size > 64) return 0;
    const QvResult judged = JUdpConnectorStage::judgeAnswer(data, static_cast<uint32>(size), kDefaultUdpPingValue);
    const bool pong = size == 16 && std::memcmp(data, "PONG", 4) == 0 &&
                      std::memcmp(data + 4, kDefaultUdpPingValue.data(), kDefaultUdpPingValue.size()) == 0;
    if (pong != (judged.getCode() == QvError::eNoError)) std::abort();
    if (!pong && judged.getCode() != QvNetworkError::eConnectError) std::abort();
    return 0;
}
