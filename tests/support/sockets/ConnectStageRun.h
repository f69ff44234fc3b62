#pragma once
// One run of the HTTP CONNECT stage for "gw.test:8443" (127.0.0.5) with an
// authenticator, through a proxy on 127.0.0.1, to its outcome.

#include <cstdint>
#include <memory>
#include <string>

namespace sockets::jinet {
class IAuthFactory;
}

namespace sockets::jinet::test {

struct ConnectStageOutcome
{
    std::string outcome;      // "success", "failed:<code>" or "none"
    std::string failureText;  // the last failure's message
};

ConnectStageOutcome runConnectStage(std::uint16_t proxyPort, std::shared_ptr<IAuthFactory> authenticator);

} // namespace sockets::jinet::test
