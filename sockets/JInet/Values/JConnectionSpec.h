#pragma once
// One connection method inside the socket library: how the gateways of one protocol
// can be reached (method, port, addressing, proxy), how good it proved, who found it,
// what authentication it needs and where it came from. Held by shared pointer and
// copied whenever it is stored or handed on; users outside the library get the flat
// ConnectionSpec through toConnectionSpec / fromConnectionSpec.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Interface/JDetectorsHistory.h"
#include "sockets/JInet/Values/FidelityScore.h"
#include "sockets/JInet/Values/JProxyDef.h"
#include "sockets/JInet/Values/JSpecAuthInfo.h"

namespace sockets::jinet {

struct ConnectionSpec;

// The method bits are ConnectionSpec::kMethod* (one per connection method).
// "Direct", "Proxy", "SOCKS", "Transparent", "SSL"; "none" for any other value.
const QvChar* connectionMethodName(uint32 method);
// The method when it is exactly one of the methods, else 0.
uint32 normalizeConnectionMethod(uint32 method);

// Where a connection method came from.
enum JSpecSource : int32
{
    eSpecSourceNone = 0,
    eSpecSourceManual = 1,   // entered by hand or handed in from outside
    eSpecSourceLastGood = 2, // read back from the store
    eSpecSourceActive = 3,
    eSpecSourceCda = 4,      // found by connection detection
};

// "Manual", "LastGood", "Active", "CDA"; "unknown" for any other value.
const QvChar* specSourceName(int32 source);

class JConnectionSpec
{
public:
    static constexpr uint8 kNoProtocol = 255;
    static constexpr uint8 kUdpProtocol = 2;

    // A new flat record: the method only when it is one of the methods, the
    // protocol only when it is 0 to 3, the proxy only when its type is not none,
    // the score's total, the authentication record normalised.
    std::shared_ptr<ConnectionSpec> toConnectionSpec() const;
    // The method normalised, protocol 255 unless 0 to 3, the proxy fields whatever
    // the type, the score {0, 0} adjusted by the flat total (as a signed number), the
    // authentication record normalised, source Manual.
    static JConnectionSpec fromConnectionSpec(const ConnectionSpec& flat);

    // Whether the protocol runs over TCP: every protocol but index 2 (UDP).
    bool isTcpProtocol() const { return protocol != kUdpProtocol; }

    uint32 method = 0;
    uint8 protocol = kNoProtocol;
    uint16 targetPort = 0;
    bool byDnsName = false;
    bool ipv6 = false;
    JProxyDef proxy;
    FidelityScore score;
    JDetectorsHistory history;
    JSpecAuthInfo authInfo;
    int32 source = eSpecSourceNone;
};

} // namespace sockets::jinet
