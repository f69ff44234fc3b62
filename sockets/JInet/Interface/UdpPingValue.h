#pragma once
// The 12 bytes that follow "PING" in the UDP ping datagram and that the gateway's
// "PONG" must repeat exactly. Both ends must use the same value, so it is a product
// setting (IJInetProductConfig::getUdpPingValue); products that do not set it use
// kDefaultUdpPingValue, the ASCII text "JINET-UDP-01".

#include <array>

#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jinet {

using UdpPingValue = std::array<uint8, 12>;

inline constexpr UdpPingValue kDefaultUdpPingValue = {'J', 'I', 'N', 'E', 'T', '-', 'U', 'D', 'P', '-', '0', '1'};

} // namespace sockets::jinet
