#pragma once
// Told by the link connect monitor when the computer gains its first network
// connection, loses its last one, or its default route moves. Called on the
// monitor's thread under its lock: a listener hands the work to its own thread.

#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jinet {

// Link types of the monitor's reports and of isConnected.
namespace JLinkType {
inline constexpr int32 eNotConnected = 0;
inline constexpr int32 eEthernet = 1;
inline constexpr int32 eWireless = 2;
inline constexpr int32 eCellular = 3; // never reported: no mobile-broadband interface is used
inline constexpr int32 eVpn = 4;
} // namespace JLinkType

class IJInetLinkConnectListener
{
public:
    virtual ~IJInetLinkConnectListener() = default;
    virtual void linkEstablished(int32 linkType) = 0;
    virtual void linkLost() = 0;
    virtual void defaultRouteChanged(int32 linkType) = 0;
};

} // namespace sockets::jinet
