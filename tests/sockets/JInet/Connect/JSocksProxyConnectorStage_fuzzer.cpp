// libFuzzer target for the SOCKS 4 reply: any 8 bytes grant the connection or are
// refused with eConnectError; nothing else comes back.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Connect/JSocksProxyConnectorStage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using sockets::jinet::JSocksProxyConnectorStage;
    if (size != JSocksProxyConnectorStage::kReplySize) return 0;
    JSocksProxyConnectorStage::Reply reply{};
    std::memcpy(reply.data(), data, size);
    const QvResult judged = JSocksProxyConnectorStage::judgeReply(reply);
    const bool granted = (data[0] == 0 || data[0] == 4) && data[1] == 90;
    if (granted != (judged.getCode() == QvError::eNoError)) std::abort();
    if (!granted && judged.getCode() != QvNetworkError::eConnectError) std::abort();
    return 0;
}
