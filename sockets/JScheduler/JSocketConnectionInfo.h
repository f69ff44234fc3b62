#pragma once
// How a connected socket was connected: the connection engine copies these values
// from the connection method that succeeded, so that the socket's users can report
// them (statistics) without knowing the method itself. All zero on a socket that no
// connection engine connected.

#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jscheduler {

struct JSocketConnectionInfo
{
    uint32 method = 0;             // the connection method bits
    uint32 proxySource = 0;        // first word of the method's detectors history
    uint32 proxySourceHistory = 0; // second word of the detectors history
    uint32 detector = 0;           // where the method came from (manual, last good, detection...)
    uint32 proxyIpv4 = 0;          // machine order, as JProxyDef keeps it
    uint32 proxyPort = 0;

    bool operator==(const JSocketConnectionInfo&) const = default;
};

} // namespace sockets::jscheduler
